/*
 * Converts UTF-8 to two-byte Johab codes and shortens Johab text to a width in cells. Utf8ToJohab
 * decodes one code point at a time, maps it through JohabCode and stops at the first failure;
 * Utf8ToJohabShown calls it on single characters so that a failure costs only a question mark. The
 * fitting functions first split the text into whole characters, so a syllable's two bytes stay
 * together.
 */
#include "wormpit/hangul/johab.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace wormpit {

namespace {

constexpr uint32_t kFirstSyllable = 0xAC00, kLastSyllable = 0xD7A3;
constexpr uint32_t kFirstLetter = 0x3131, kFirstVowelLetter = 0x314F, kLastLetter = 0x3163;
// The codes for an absent letter; hantable maps each of them to glyph 0, which draws nothing.
constexpr int kInitialFiller = 1, kVowelFiller = 2, kFinalFiller = 1;

// Johab field codes by letter number in the order of the syllable block.
constexpr int kVowelCodes[21] = {3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 18, 19, 20, 21, 22, 23, 26, 27, 28, 29};
// Initial codes start at 2 because 1 is the filler.
int InitialCode(int initial) { return initial + 2; }
int FinalCode(int final) { return final <= 16 ? final + 1 : final + 2; }  // code 18 is unused

int32_t Compose(int initial_code, int vowel_code, int final_code) {
  // The top bit puts the first byte at 0x80 or above, which is how readers tell a syllable from
  // ASCII.
  return 0x8000 | (initial_code << 10) | (vowel_code << 5) | final_code;
}

// The compatibility consonants U+3131 to U+314E: their number as an initial (0 to 18) or,
// for the clusters that are only finals, -1.
constexpr int kLetterAsInitial[30] = {0,  1,  -1, 2,  -1, -1, 3,  4,  5,  -1, -1, -1, -1, -1, -1,
                                      -1, 6,  7,  8,  -1, 9,  10, 11, 12, 13, 14, 15, 16, 17, 18};
// Their number as a final (1 to 27), or -1 for ㄸ ㅃ ㅉ, which are never finals.
constexpr int kLetterAsFinal[30] = {1,  2,  3,  4,  5,  6,  7,  -1, 8,  9,  10, 11, 12, 13, 14,
                                    15, 16, 17, -1, 18, 19, 20, 21, 22, -1, 23, 24, 25, 26, 27};

// One code point from `s` at `i`; false for a malformed sequence (bad lead or continuation
// byte, truncated, overlong, surrogate or beyond U+10FFFF).
bool DecodeUtf8(const std::string& s, size_t& i, uint32_t& code_point) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  const uint8_t lead = byte(i);
  int extra = 0;
  uint32_t minimum = 0;
  if (lead < 0x80) {
    code_point = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    code_point = lead & 0x1Fu, extra = 1, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    code_point = lead & 0x0Fu, extra = 2, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    code_point = lead & 0x07u, extra = 3, minimum = 0x10000;
  } else {
    return false;
  }
  // i + extra is the index of the sequence's last byte, so this refuses a text that ends too
  // early.
  if (i + static_cast<size_t>(extra) >= s.size()) return false;
  for (int k = 1; k <= extra; ++k) {
    const uint8_t next = byte(i + static_cast<size_t>(k));
    if ((next & 0xC0) != 0x80) return false;
    // Each continuation byte adds six bits: ED 95 9C goes from 0xD to 0x355 to 0xD55C.
    code_point = (code_point << 6) | (next & 0x3Fu);
  }
  // The minimum catches overlong forms, such as C0 80 for 0. On failure i stays at the lead byte.
  if (code_point < minimum || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) return false;
  i += static_cast<size_t>(extra) + 1;
  return true;
}

}  // namespace

int32_t JohabCode(uint32_t code_point) {
  if (code_point >= 0x01 && code_point <= 0x7F) return static_cast<int32_t>(code_point);
  if (code_point >= kFirstSyllable && code_point <= kLastSyllable) {
    const int s = static_cast<int>(code_point - kFirstSyllable);
    // Each initial spans 21 x 28 = 588 syllables. For 한, U+D55C, s is 10588, giving initial 18,
    // vowel 0 and final 4, so codes 20, 3 and 5 and the result 0xD065.
    return Compose(InitialCode(s / 588), kVowelCodes[s % 588 / 28], s % 28 == 0 ? kFinalFiller : FinalCode(s % 28));
  }
  if (code_point >= kFirstVowelLetter && code_point <= kLastLetter)
    return Compose(kInitialFiller, kVowelCodes[code_point - kFirstVowelLetter], kFinalFiller);
  if (code_point >= kFirstLetter && code_point < kFirstVowelLetter) {
    const int letter = static_cast<int>(code_point - kFirstLetter);
    // A consonant alone is stored as an initial where it can be one. Clusters such as ㄳ fall
    // through to a final, here 0x8444; each letter marked -1 in one table has a number in the
    // other.
    if (kLetterAsInitial[letter] >= 0) return Compose(InitialCode(kLetterAsInitial[letter]), kVowelFiller, kFinalFiller);
    return Compose(kInitialFiller, kVowelFiller, FinalCode(kLetterAsFinal[letter]));
  }
  return -1;
}

bool Utf8ToJohab(const std::string& utf8, std::string& johab, std::string& error) {
  johab.clear();
  size_t i = 0;
  while (i < utf8.size()) {
    // DecodeUtf8 moves i on success, so the start is kept for both error messages.
    const size_t at = i;
    uint32_t code_point = 0;
    if (!DecodeUtf8(utf8, i, code_point)) {
      error = "malformed UTF-8 at byte " + std::to_string(at);
      return false;
    }
    const int32_t code = JohabCode(code_point);
    if (code < 0) {
      char name[16];
      std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code_point));
      error = std::string("character ") + name + " at byte " + std::to_string(at) + " has no Johab code";
      return false;
    }
    if (code <= 0x7F) {
      johab += static_cast<char>(code);
    } else {
      // High byte first, the order in which Hangul::Out joins them again.
      johab += static_cast<char>(code >> 8);
      johab += static_cast<char>(code & 0xFF);
    }
  }
  return true;
}

namespace {

// Bytes in the UTF-8 sequence a lead byte starts (1 for ASCII and for a stray byte).
size_t SequenceLength(uint8_t lead) {
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

}  // namespace

std::string Utf8ToJohabShown(const std::string& name) {
  std::string shown;
  for (size_t i = 0; i < name.size();) {
    size_t length = 1;
    // The lead byte promises a length, but only continuation bytes really present are taken: E2 82
    // 41 is shown as "?A".
    const size_t longest = std::min(SequenceLength(static_cast<uint8_t>(name[i])), name.size() - i);
    while (length < longest && (static_cast<uint8_t>(name[i + length]) & 0xC0) == 0x80) ++length;
    std::string johab, error;
    shown += Utf8ToJohab(name.substr(i, length), johab, error) ? johab : "?";
    i += length;
  }
  return shown;
}

namespace {

// The characters of a Johab text: a byte below 0x80 alone, a syllable's two bytes together.
std::vector<std::string> JohabCharacters(const std::string& johab) {
  std::vector<std::string> characters;
  for (size_t i = 0; i < johab.size();) {
    // A lead byte at the very end stands alone, and Cells still counts it as two.
    const size_t width = static_cast<uint8_t>(johab[i]) < 0x80 ? 1 : std::min<size_t>(2, johab.size() - i);
    characters.push_back(johab.substr(i, width));
    i += width;
  }
  return characters;
}

int Cells(const std::string& character) { return static_cast<uint8_t>(character[0]) < 0x80 ? 1 : 2; }

}  // namespace

std::string JohabFit(const std::string& johab, int cells) {
  std::string out;
  int used = 0;
  for (const std::string& c : JohabCharacters(johab)) {
    // Stops at the first character that does not fit, even if a narrower one follows, so the
    // result is always a prefix.
    if (used + Cells(c) > cells) break;
    out += c;
    used += Cells(c);
  }
  return out;
}

std::string JohabFitMiddle(const std::string& johab, int cells) {
  const std::vector<std::string> characters = JohabCharacters(johab);
  int total = 0;
  for (const std::string& c : characters) total += Cells(c);
  if (total <= cells) return johab;
  if (cells < 3) return JohabFit(johab, cells);
  // A byte search is enough for text made by JohabCode: a second byte equal to '.' would need
  // vowel code 1, 9, 17 or 25, and none of these is used.
  const size_t dot = johab.rfind('.');
  // Bytes equal cells here, one for Latin and two for a syllable. Without a usable dot the value
  // is set to cells, too long for the next test, which then picks a third.
  const int extension = dot == std::string::npos || dot == 0 ? cells : static_cast<int>(johab.size() - dot);
  const int endCells = extension <= cells / 2 ? extension : cells / 3;
  // The end, taken from the last character backwards.
  std::string end;
  int used = 0;
  for (auto c = characters.rbegin(); c != characters.rend() && used + Cells(*c) <= endCells; ++c) {
    end.insert(0, *c);
    used += Cells(*c);
  }
  // Cells the end left unused go to the start. With 12 cells "longfilename.txt" keeps ".txt" and
  // 12 - 1 - 4 = 7 cells of start: "longfil~.txt".
  return JohabFit(johab, cells - 1 - used) + "~" + end;
}

}  // namespace wormpit
