// UTF-8 to the Johab code the text output draws: the 11,172 modern syllables, the 51
// compatibility letters (consonants and vowels alone, with the Johab fillers) and ASCII.
#pragma once

#include <cstdint>
#include <string>

namespace wormpit {

// The Johab code of one character, or -1 if it has none (0x01 to 0x7F stand for themselves;
// U+0000 has none, since it would end the string).
int32_t JohabCode(uint32_t code_point);

// Converts a whole text; false with `error` naming the first character without a Johab code
// or the first malformed byte, and where it is.
bool Utf8ToJohab(const std::string& utf8, std::string& johab, std::string& error);

// A text (a host file name, say) as the font can show it: Hangul and ASCII as they are,
// every other character, and every malformed byte, as '?'.
std::string Utf8ToJohabShown(const std::string& utf8);

// A Johab text cut to `cells` character cells (a Latin character takes one, a syllable two
// and is never split): its start, as much as fits.
std::string JohabFit(const std::string& johab, int cells);
// The same keeping the text's end in sight, for names: a text too long keeps its start and
// its end with "~" between them, the end being the extension from the last dot (at most half
// the cells) or else the last third of the cells.
std::string JohabFitMiddle(const std::string& johab, int cells);

}  // namespace wormpit
