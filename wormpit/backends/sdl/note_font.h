// A small 5 x 7 font of the host's own for the notes it draws over the picture (levels,
// "paused", where a screenshot went): the program's fonts belong to the program.
#pragma once

#include <cstdint>

namespace pc {

inline constexpr int kNoteGlyphWidth = 5;
inline constexpr int kNoteGlyphHeight = 7;

struct NoteGlyph {
  uint8_t rows[kNoteGlyphHeight] = {};  // bit 4 is the leftmost column
  bool known = false;
};

const NoteGlyph& note_glyph(char c);

}  // namespace pc
