// The game's texts in the language chosen: the Korean the game always drew, or a translation
// from the game's message catalog, drawn in the library's Latin font.
//
// A text's key in the catalog (its msgid) is the Korean itself in UTF-8: translators read it as
// the game shows it, and the Johab bytes the game draws are made from it, so key and picture
// cannot drift apart. `Translatable` marks a text for the catalog template the build extracts.
#pragma once

#include <cstdint>
#include <string>

namespace game {

constexpr const char* Translatable(const char* korean) { return korean; }

// The catalog of the game's texts: its domain, and its place relative to the executable.
inline constexpr char kTextDomain[] = "wormpit";

// "ko" draws the Korean; another language reads its catalog (once a program run) from the
// locale directory beside the executable. Without that catalog the game says so once, naming
// the file, and draws the Korean.
void ChooseLanguage(const std::string& language);

// The text to draw for `korean`, in the code the Hangul object draws (Johab: a Latin character
// a byte, a syllable two).
std::string ShownText(const char* korean);
// The English of `korean` from the English catalog (read once, whatever the language chosen),
// for the help page; empty without that catalog.
std::string EnglishText(const char* korean);
// Whether the texts drawn are a translation.
bool Translated();
// The width in pixels a Johab text takes (8 a Latin character, 16 a syllable).
int16_t TextWidth(const std::string& johab);

}  // namespace game
