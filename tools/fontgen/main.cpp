// wormpit-fontgen: draws the built-in fonts into the library's source data.
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/fontgen/font_generator.h"

namespace {

const char kUsage[] =
    "usage: wormpit-fontgen SOURCE_DIR OUTPUT_DIR\n"
    "  draws the fonts (the Latin one from its source in SOURCE_DIR, tools/fontgen) and writes\n"
    "  hangul_font.inc and latin_font.inc into OUTPUT_DIR (wormpit/hangul)\n";

// Stream errors are sticky, so the one test after close() covers a failed open, a failed write and
// a failed final flush; testing before close() would miss data still in the buffer. Binary mode
// keeps newlines as they are.
bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  if (!out) std::fprintf(stderr, "wormpit-fontgen: cannot write '%s'\n", path.c_str());
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string source_dir = argv[1], output_dir = argv[2];
  std::string error;
  const fontgen::HangulFont hangul_font = fontgen::DrawHangulFromStrokes();
  fontgen::LatinFont latin_font;
  // Both fonts are drawn before anything is written, so a failure here leaves the files in
  // OUTPUT_DIR as they were.
  if (!fontgen::GenerateLatin(source_dir, latin_font, error)) {
    std::fprintf(stderr, "wormpit-fontgen: %s\n", error.c_str());
    return 1;
  }
  // A failed first write skips the second; a failed second leaves the new Hangul file in place.
  const bool written = WriteText(output_dir + "/hangul_font.inc", fontgen::HangulArt(hangul_font)) &&
                       WriteText(output_dir + "/latin_font.inc", fontgen::LatinArt(latin_font));
  return written ? 0 : 1;
}
