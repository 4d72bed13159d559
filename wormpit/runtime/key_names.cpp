/*
 * Translates between key names and set-1 codes over one table, built on first use and kept for the
 * rest of the program. Text becomes a code by a scan that ignores case and, where no name matches,
 * by reading it as a number. A code becomes text by a scan for its first entry, else by printing
 * the number, so the order of the table decides which of two names is shown.
 */
#include "wormpit/runtime/key_names.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "wormpit/pc/devices.h"

namespace pc {

namespace {

constexpr uint16_t E = kExtended;

// key_name gives the first entry of a code: 0x1C prints as "Return" and 0x01 as "Escape", while
// "Enter" and "Esc" are just read. An added alias belongs after the name to be shown.
std::vector<KeyName> make_names() {
  std::vector<KeyName> names = {
      {"Escape", 0x01},     {"Esc", 0x01},           {"-", 0x0C},           {"=", 0x0D},
      {"Backspace", 0x0E},  {"Tab", 0x0F},           {"[", 0x1A},           {"]", 0x1B},
      {"Return", 0x1C},     {"Enter", 0x1C},         {"Left Ctrl", 0x1D},   {";", 0x27},
      {"'", 0x28},          {"`", 0x29},             {"Left Shift", 0x2A},  {"\\", 0x2B},
      {",", 0x33},          {".", 0x34},             {"/", 0x35},           {"Right Shift", 0x36},
      {"Keypad *", 0x37},   {"Left Alt", 0x38},      {"Space", 0x39},       {"CapsLock", 0x3A},
      {"Numlock", 0x45},    {"ScrollLock", 0x46},    {"Keypad 7", 0x47},    {"Keypad 8", 0x48},
      {"Keypad 9", 0x49},   {"Keypad -", 0x4A},      {"Keypad 4", 0x4B},    {"Keypad 5", 0x4C},
      {"Keypad 6", 0x4D},   {"Keypad +", 0x4E},      {"Keypad 1", 0x4F},    {"Keypad 2", 0x50},
      {"Keypad 3", 0x51},   {"Keypad 0", 0x52},      {"Keypad .", 0x53},    {"F11", 0x57},
      {"F12", 0x58},        {"Keypad Enter", E | 0x1C}, {"Right Ctrl", E | 0x1D}, {"Keypad /", E | 0x35},
      {"Right Alt", E | 0x38}, {"Home", E | 0x47},   {"Up", E | 0x48},      {"PageUp", E | 0x49},
      {"Left", E | 0x4B},   {"Right", E | 0x4D},     {"End", E | 0x4F},     {"Down", E | 0x50},
      {"PageDown", E | 0x51}, {"Insert", E | 0x52},  {"Delete", E | 0x53},  {"Left GUI", E | 0x5B},
      {"Right GUI", E | 0x5C}, {"Application", E | 0x5D},
      {"Menu", E | 0x5D},  // SDL's name of the same key under X11
      {"Pause", kKeyPause},
      {"PrintScreen", kKeyPrintScreen}};
  static const char* const kDigits[10] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
  // The digit row runs from 0x02 for "1" to 0x0B for "0", so "0" stands last in kDigits: i = 9
  // gives 0x02 + 9.
  for (uint16_t i = 0; i < 10; ++i) names.push_back({kDigits[i], static_cast<uint16_t>(0x02 + i)});
  static const char* const kLetters[26] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                           "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
  // Index for index with kLetters. Set-1 codes follow the keyboard's rows, not the alphabet: index
  // 0 is A at 0x1E, index 16 is Q at 0x10.
  static const uint8_t kLetterCodes[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                           0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                           0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  for (int i = 0; i < 26; ++i) names.push_back({kLetters[i], kLetterCodes[i]});
  static const char* const kFunctions[10] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10"};
  for (uint16_t i = 0; i < 10; ++i) names.push_back({kFunctions[i], static_cast<uint16_t>(0x3B + i)});
  return names;
}

bool same_name(std::string_view a, std::string_view b) {
  // The sizes must match first, as std::equal reads as many characters of b as a has; tolower
  // needs the unsigned cast for bytes above 0x7F.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// "e0:72" loses its prefix, 72 is 0x48, and with kExtended that is Up. The number must use up the
// whole text, so "72x" and a bare "e0:" give nothing, as do 0 and 128.
std::optional<uint16_t> set1_number(std::string_view text) {
  uint16_t flags = 0;
  if (text.substr(0, 3) == "e0:") {
    flags = kExtended;
    text.remove_prefix(3);
  }
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 1 || value > 127) {
    return std::nullopt;
  }
  return static_cast<uint16_t>(value | flags);
}

}  // namespace

const std::vector<KeyName>& key_names() {
  static const std::vector<KeyName> names = make_names();
  return names;
}

std::optional<uint16_t> key_by_name(std::string_view name) {
  for (const KeyName& k : key_names()) {
    if (same_name(k.name, name)) return k.code;
  }
  return std::nullopt;
}

std::optional<uint16_t> key_by_name_or_code(std::string_view text) {
  // Names win, so "1" is the digit key at 0x02; "01" matches no name and is read as code 1,
  // Escape.
  if (const auto code = key_by_name(text)) return code;
  return set1_number(text);
}

std::string key_name(uint16_t code) {
  for (const KeyName& k : key_names()) {
    if (k.code == code) return k.name;
  }
  // Codes 1 to 9 all have names, so none of them is printed as a number that would read back as a
  // digit key.
  const std::string number = std::to_string(code & 0x7F);
  return code & kExtended ? "e0:" + number : number;
}

}  // namespace pc
