// A small 5 x 7 font of the host's own for the notes and pages it draws over the picture
// (levels, "paused", where a screenshot went, the help and the options): ASCII and the middle
// dot. The program's fonts belong to the program.
#pragma once

#include <cstdint>

namespace pc {

inline constexpr int kNoteGlyphWidth = 5;
inline constexpr int kNoteGlyphHeight = 7;

struct NoteGlyph {
  uint8_t rows[kNoteGlyphHeight] = {};  // bit 4 is the leftmost column
  bool known = false;
};

// The glyph of `c`, or '?' for a character the font lacks.
const NoteGlyph& note_glyph(char32_t c);

}  // namespace pc
