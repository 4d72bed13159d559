/*
 * Draws a line of text into a PNG picture and writes the built-in fonts out as files. For text,
 * the arguments are parsed, the UTF-8 string is converted to Johab and a given palette is read,
 * all before a headless session starts; the text is then drawn on a blank page, which is turned
 * into RGB and saved. Helpers report failure by returning false with a message in `error`, and the
 * two commands print it. The exit status is 2 for wrong usage, 1 for any other failure and 0 for
 * success.
 */
#include "app/tool/text_commands.h"

#include "app/tool/command_support.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "wormpit/hangul/hangul.h"
#include "wormpit/hangul/johab.h"
#include "wormpit/runtime/capture.h"
#include "wormpit/pc/files.h"
#include "wormpit/runtime/session.h"

using namespace wormpit;

namespace tool {

// The header's extern declarations give this and kFontUsage external linkage; a const at namespace
// scope would otherwise be local to its source file.
const char kTextUsage[] =
    "usage: wormpit-tool text STRING OUT.png [--effect F] [--color C] [--pal FILE.pal]\n"
    "  draws STRING (UTF-8: Hangul syllables and letters, ASCII) at (0, 0) of a 320 x 200 page\n"
    "  of colour 0 in colour C (default 15) with effect F (0 plain, 1 inverse, 2 outline,\n"
    "  3 shadow; default 0) and writes the page with the palette (default VGA colours)\n";
const char kFontUsage[] =
    "usage: wormpit-tool font OUT_HANGUL.fnt OUT_LATIN.fnt\n"
    "  writes the built-in fonts as font files (11,520 and 4,096 bytes)\n";

namespace {

constexpr int kPaletteBytes = 768;

// The defaults stand for options not given; an empty palette_file means the default colours.
struct TextArguments {
  std::string text, output, palette_file;
  int effect = 0;
  int color = 15;
};

// Parses the value of an option and accepts it only if all of it is a number from low to high. On
// failure `error` names the option, the range and the text given.
bool ParseNumber(const std::string& option, const std::string& value, int low, int high, int& number,
                 std::string& error) {
  size_t used = 0;
  try {
    // Base 0 lets the prefix choose the base: 15, 0xF and 017 all give 15.
    number = std::stoi(value, &used, 0);
  } catch (const std::exception&) {
    // stoi throws for text without a number and for one too large for an int; both end up in the
    // range message below.
    used = 0;
  }
  // `used` is the count of characters read, so "3x" is refused: 1 of 2.
  if (used == 0 || used != value.size() || number < low || number > high) {
    error = option + " needs a number from " + std::to_string(low) + " to " + std::to_string(high) + ", not '" +
            value + "'";
    return false;
  }
  return true;
}

// Options may stand before, between or after the two plain arguments, and a repeated option keeps
// its last value.
bool ParseText(int argc, char** argv, TextArguments& args, std::string& error) {
  std::vector<std::string> plain;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--effect" || a == "--color" || a == "--pal") {
      if (!has_value) {
        error = a + " needs a value";
        return false;
      }
      // Moves past the value, so the loop does not meet it again as an argument. It is taken as it
      // is, even if it starts with dashes.
      const std::string value = argv[++i];
      if (a == "--pal") args.palette_file = value;
      else if (a == "--effect" && !ParseNumber(a, value, 0, 3, args.effect, error)) return false;
      else if (a == "--color" && !ParseNumber(a, value, 0, 255, args.color, error)) return false;
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      // Only two dashes mark an option: "-5" is kept as plain text and can be drawn.
      error = "unknown option '" + a + "'";
      return false;
    } else {
      plain.push_back(a);
    }
  }
  if (plain.size() != 2) {
    error = "expected STRING and OUT.png";
    return false;
  }
  args.text = plain[0];
  args.output = plain[1];
  return true;
}

bool ReadPalette(const std::string& path, uint8_t* colours, std::string& error) {
  std::FILE* file = pc::open_input(path);
  if (file == nullptr) {
    error = "cannot open palette '" + path + "': " + std::strerror(errno);
    return false;
  }
  // One byte more than a palette holds: a count of 769 shows that the file is too long without
  // reading the rest.
  uint8_t buffer[kPaletteBytes + 1];
  const size_t got = std::fread(buffer, 1, sizeof buffer, file);
  std::fclose(file);
  if (got != kPaletteBytes) {
    error = "palette '" + path + "' is " + (got > kPaletteBytes ? "longer" : "shorter") + " than 768 bytes";
    return false;
  }
  for (int i = 0; i < kPaletteBytes; ++i) {
    // Components are six-bit values, 0 to 63. Entries before a bad byte have already been copied,
    // so the caller must not use `colours` after a failure.
    if (buffer[i] > 63) {
      error = "palette '" + path + "' has a component above 63 at byte " + std::to_string(i);
      return false;
    }
    colours[i] = buffer[i];
  }
  return true;
}

// How far the text output moves along the row: a Latin character's advance for each byte
// below 0x80, a Hangul syllable's for each pair of bytes from 0x80 up.
int TextWidth(const std::string& johab) {
  int width = 0;
  for (size_t i = 0; i < johab.size(); ++i) {
    // The cast matters where char is signed: a byte such as 0x88 would be negative there and pass
    // for Latin.
    if (static_cast<uint8_t>(johab[i]) <= 0x7F) {
      width += engDx;
    } else {
      width += hanDx;
      ++i;
    }
  }
  return width;
}

// The steps run in order and stop at the first failure, so commit is called only after all the
// data was written.
bool WriteFile(const std::string& path, const uint8_t* data, size_t size, std::string& error) {
  pc::ReplacingFile file(path);
  if (!file.is_open() || !file.write(data, size) || !file.commit()) {
    error = "cannot write '" + path + "': " + file.failure();
    return false;
  }
  return true;
}

}  // namespace

int run_text(int argc, char** argv) {
  if (ShowsHelp(argc, argv, kTextUsage)) return 0;
  TextArguments args;
  std::string error;
  if (!ParseText(argc, argv, args, error)) {
    std::fprintf(stderr, "%s: %s\n%s", argv[0], error.c_str(), kTextUsage);
    return 2;
  }
  std::string johab;
  if (!Utf8ToJohab(args.text, johab, error)) {
    std::fprintf(stderr, "%s: STRING: %s\n", argv[0], error.c_str());
    return 1;
  }
  // Left unset here: either ReadPalette fills it or the default colours are copied in once the
  // session has started.
  uint8_t colours[kPaletteBytes];
  if (!args.palette_file.empty() && !ReadPalette(args.palette_file, colours, error)) {
    std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
    return 1;
  }

  pc::Options options;
  options.headless = true;
  pc::Session session(options);
  Hangul han;
  if (args.palette_file.empty()) std::copy(palette, palette + kPaletteBytes, colours);
  std::vector<uint8_t> page(kPageSize, 0);
  han.Screen(page.data());
  // ParseText holds the colour to 0 to 255, so it fits the eight bits of a char, though 200
  // becomes -56 where char is signed.
  han.Out(johab.c_str(), 0, 0, static_cast<char>(args.color), static_cast<int16_t>(args.effect));
  const int width = TextWidth(johab);
  // Only a warning: the page is still written and the exit status stays 0.
  if (width > kScreenWidth) {
    std::fprintf(stderr, "%s: the text is %d pixels wide and was cut at the page's edge (%d pixels)\n", argv[0], width,
                 kScreenWidth);
  }

  std::vector<uint8_t> rgb(static_cast<size_t>(kPageSize) * 3);
  pc::frame_to_rgb(page.data(), colours, rgb.data());
  if (!pc::write_png(args.output, rgb.data(), kScreenWidth, kScreenHeight, 3, error)) {
    std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
    return 1;
  }
  return 0;
}

int run_font(int argc, char** argv) {
  if (ShowsHelp(argc, argv, kFontUsage)) return 0;
  // The count is tested first because the other tests index argv[1] and argv[2]. Any argument
  // starting with a dash gets the usage text.
  if (argc != 3 || argv[1][0] == '-' || argv[2][0] == '-') {
    std::fputs(kFontUsage, stderr);
    return 2;
  }
  std::string error;
  // The fonts are written one after the other: if the first fails the second is not tried, and if
  // the second fails the first file stays.
  if (!WriteFile(argv[1], hangul, kHangulFontSize, error) || !WriteFile(argv[2], english, kLatinFontSize, error)) {
    std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace tool
