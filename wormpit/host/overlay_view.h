// What a host draws over the picture while the help or the options are open: lines of text
// in the host's own font, never into the frame buffer, so pictures taken of the program
// (screenshots, traces, records) never show them.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

// A 16 x 16 glyph, a row a word, bit 15 the leftmost pixel: the characters beyond the host's
// own font (Hangul), drawn from the program's fonts.
using WideGlyph = std::array<uint16_t, 16>;

struct OverlayLine {
  std::string text;  // UTF-8
  bool heading = false;
  bool selected = false;  // the row the player is on
};

struct OverlayView {
  std::string title;
  std::vector<OverlayLine> lines;
  // The first line in sight: a page longer than the picture holds shows from here on (the
  // host keeps a selected line in sight itself).
  size_t first_line = 0;
  std::string footer;  // the keys of the page
  std::map<char32_t, WideGlyph> glyphs;  // the characters of the lines beyond the host's font
  std::string status;                    // a line for the outcome of the last action
};

// The characters of a UTF-8 text; a malformed byte is U+FFFD.
std::u32string code_points(std::string_view utf8);

}  // namespace pc
