/*
 * Translates browser key names, gamepad buttons and stick positions into the values the emulated
 * PC's input takes. No state is kept here: results depend on the arguments and constant tables
 * alone, so the web host itself tracks held keys and the last pad values. A key name is tried by
 * pattern first (letters, digits, F1 to F10), and whatever falls through is searched for in the
 * name table.
 */
#include "wormpit/backends/web/keymap.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "wormpit/pc/devices.h"

namespace pc {

namespace {

// Marks the 0E0h-prefixed keys, which share their low byte with a keypad key: ArrowUp is E | 0x48,
// Numpad8 plain 0x48.
constexpr uint16_t E = kExtended;

// The keys that are not letters, digits or F1-F10.
constexpr std::pair<std::string_view, uint16_t> kNamedKeys[] = {
    {"Enter", 0x1C},          {"Escape", 0x01},         {"Backspace", 0x0E},      {"Tab", 0x0F},
    {"Space", 0x39},          {"Minus", 0x0C},          {"Equal", 0x0D},          {"BracketLeft", 0x1A},
    {"BracketRight", 0x1B},   {"Backslash", 0x2B},      {"Semicolon", 0x27},      {"Quote", 0x28},
    {"Backquote", 0x29},      {"Comma", 0x33},          {"Period", 0x34},         {"Slash", 0x35},
    {"CapsLock", 0x3A},       {"F11", 0x57},            {"F12", 0x58},            {"PrintScreen", kKeyPrintScreen},
    {"ScrollLock", 0x46},     {"Pause", kKeyPause},     {"Insert", E | 0x52},     {"Home", E | 0x47},
    {"PageUp", E | 0x49},     {"Delete", E | 0x53},     {"End", E | 0x4F},        {"PageDown", E | 0x51},
    {"ArrowRight", E | 0x4D}, {"ArrowLeft", E | 0x4B},  {"ArrowDown", E | 0x50},  {"ArrowUp", E | 0x48},
    {"NumLock", 0x45},        {"NumpadDivide", E | 0x35}, {"NumpadMultiply", 0x37}, {"NumpadSubtract", 0x4A},
    {"NumpadAdd", 0x4E},      {"NumpadEnter", E | 0x1C}, {"Numpad1", 0x4F},       {"Numpad2", 0x50},
    {"Numpad3", 0x51},        {"Numpad4", 0x4B},        {"Numpad5", 0x4C},        {"Numpad6", 0x4D},
    {"Numpad7", 0x47},        {"Numpad8", 0x48},        {"Numpad9", 0x49},        {"Numpad0", 0x52},
    {"NumpadDecimal", 0x53},  {"IntlBackslash", 0x56},  {"ControlLeft", 0x1D},    {"ShiftLeft", 0x2A},
    {"AltLeft", 0x38},        {"MetaLeft", E | 0x5B},   {"OSLeft", E | 0x5B},     {"ControlRight", E | 0x1D},
    {"ShiftRight", 0x36},     {"AltRight", E | 0x38},   {"MetaRight", E | 0x5C},  {"OSRight", E | 0x5C},
    {"ContextMenu", E | 0x5D},
};

// The browser's standard gamepad layout, button by button.
constexpr std::optional<PadControl> kStandardButtons[] = {
    PadControl::A,         PadControl::B,          PadControl::X,         PadControl::Y,
    PadControl::LeftShoulder, PadControl::RightShoulder, std::nullopt,    std::nullopt,  // the triggers
    PadControl::Back,      PadControl::Start,      PadControl::LeftStick, PadControl::RightStick,
    PadControl::DpUp,      PadControl::DpDown,     PadControl::DpLeft,    PadControl::DpRight,
    PadControl::Guide,
};

}  // namespace

uint16_t web_set1_code(std::string_view code) {
  // Letters and digits by position.
  static const uint8_t kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                       0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                       0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') return kLetters[code[3] - 'A'];
  if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9') {
    // Zero comes after nine on the keyboard, so it can't follow the formula: Digit9 gives 0x02 + 8
    // = 0x0A, Digit0 0x0B.
    return code[5] == '0' ? 0x0B : static_cast<uint16_t>(0x02 + (code[5] - '1'));
  }
  if (code.size() >= 2 && code.size() <= 3 && code[0] == 'F') {
    int n = 0;
    // A character that is no digit makes n negative and later digits can't bring it back above
    // zero, so such a name fails the range test below.
    for (const char c : code.substr(1)) n = c >= '0' && c <= '9' ? n * 10 + (c - '0') : -100;
    // F10 gives 0x3B + 9 = 0x44. F11 and F12 don't continue this run and are found in the table
    // instead.
    if (n >= 1 && n <= 10) return static_cast<uint16_t>(0x3B + (n - 1));
  }
  const auto it = std::find_if(std::begin(kNamedKeys), std::end(kNamedKeys), [&](const auto& k) { return k.first == code; });
  // The web host ignores a key that yields 0 and leaves it to the browser.
  return it == std::end(kNamedKeys) ? 0 : it->second;
}

std::optional<PadControl> web_pad_button(int index) {
  // The host asks about every button a pad reports, which may be more than the table holds.
  if (index < 0 || index >= static_cast<int>(std::size(kStandardButtons))) return std::nullopt;
  return kStandardButtons[index];
}

int web_pad_axis(double position) {
  const double held = std::clamp(position, -1.0, 1.0);
  // Each side has its own scale because the range is uneven: -1 gives -32768, 1 gives 32767, and 0
  // stays 0.
  return static_cast<int>(std::lround(held < 0 ? held * -kPadAxisMin : held * kPadAxisMax));
}

}  // namespace pc
