// wormpit-fontsheets: draws the sample sheets of the built-in fonts as the library draws them.
#include <cstdio>
#include <string>

#include "wormpit/hangul/hangul.h"
#include "wormpit/pc/files.h"
#include "wormpit/runtime/capture.h"
#include "wormpit/runtime/session.h"
#include "tools/fontgen/sheets.h"

using namespace wormpit;

namespace {

const char kUsage[] =
    "usage: wormpit-fontsheets SOURCE_DIR OUTPUT_DIR\n"
    "  draws the sample sheets (texts from SOURCE_DIR, tools/fontgen) with the fonts built\n"
    "  into this program and writes them as PNG into OUTPUT_DIR (tests/hangul/golden)\n";

}  // namespace

int main(int argc, char** argv) {
  pc::report_file_size_limit_as_error();
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string source_dir = argv[1], output_dir = argv[2];
  pc::Options options;
  options.headless = true;
  // RenderSheets needs a running machine, so the session comes first; locals are destroyed in
  // reverse order, so it also outlives han.
  pc::Session session(options);
  Hangul han;
  std::vector<fontgen::Sheet> sheets;
  std::string error;
  // The sheets are held in memory before the first PNG is written, so unreadable prose leaves
  // OUTPUT_DIR untouched.
  if (!fontgen::RenderSheets(han, source_dir, sheets, error)) {
    std::fprintf(stderr, "wormpit-fontsheets: %s\n", error.c_str());
    return 1;
  }
  for (const fontgen::Sheet& sheet : sheets) {
    const std::string path = output_dir + "/" + sheet.name + ".png";
    // Three bytes a pixel, rows without padding: the Latin grid, 128 x 128 at 4x, is 512 x 512 and
    // 786432 bytes. The first failure ends the run, with the sheets already written left in place.
    if (!pc::write_png(path, sheet.rgb.data(), sheet.width, sheet.height, 3, error)) {
      std::fprintf(stderr, "wormpit-fontsheets: %s: %s\n", path.c_str(), error.c_str());
      return 1;
    }
  }
  return 0;
}
