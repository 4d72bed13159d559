// The browser's keys and gamepads as PC key codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "wormpit/backends/web/keymap.h"
#include "wormpit/pc/devices.h"
#include "wormpit/runtime/input_map.h"
#include "wormpit/runtime/settings.h"
#ifdef WORMPIT_COMPARE_SDL_KEYMAP
#include "wormpit/backends/sdl/keymap.h"
#endif

namespace {

using pc::kExtended;
using pc::PadControl;
using pc::web_set1_code;

// Checks the tables that turn browser key names and gamepad readings into PC set 1 scan codes, the
// form the rest of the program takes keys in. Key names go straight through web_set1_code, and
// where the build allows it the results are compared with those of the SDL backend. Gamepad
// buttons and axes take two steps: the web functions turn them into pad controls, then the
// runtime's InputMap turns those into keys. The constants here are the expected codes, with
// kExtended marking keys that send an E0 prefix.
constexpr uint16_t kUp = kExtended | 0x48, kDown = kExtended | 0x50, kLeft = kExtended | 0x4B,
                   kRight = kExtended | 0x4D;
constexpr uint16_t kW = 0x11, kA = 0x1E, kS = 0x1F, kD = 0x20, kEnter = 0x1C, kEsc = 0x01, kSpace = 0x39;

// Browser code names stand for physical positions, so KeyQ is 0x10 whatever letter the layout
// prints there. The flag alone separates ArrowUp from Numpad8, both 0x48, and NumpadEnter from
// Enter. Codes are not always consecutive: F10 is 0x44 but F11 is 0x57.
TEST(WebKeymap, GameKeysByPosition) {
  const struct {
    const char* code;
    uint16_t set1;
  } cases[] = {
      {"ArrowUp", kUp}, {"ArrowDown", kDown}, {"ArrowLeft", kLeft}, {"ArrowRight", kRight},
      {"KeyW", kW},     {"KeyA", kA},         {"KeyS", kS},         {"KeyD", kD},
      {"Enter", kEnter}, {"Escape", kEsc},    {"Space", kSpace},    {"KeyQ", 0x10},
      {"KeyZ", 0x2C},   {"Digit1", 0x02},     {"Digit9", 0x0A},     {"Digit0", 0x0B},
      {"F1", 0x3B},     {"F10", 0x44},        {"F11", 0x57},        {"F12", 0x58},
      {"NumpadEnter", kExtended | 0x1C},      {"Numpad8", 0x48},    {"Pause", pc::kKeyPause},
  };
  for (const auto& c : cases) EXPECT_EQ(web_set1_code(c.code), c.set1) << c.code;
}

TEST(WebKeymap, UnknownCodesGiveNothing) {
  // Near misses of the patterned names: a prefix with nothing after it, one character too many, a
  // lower-case letter, and numbers just outside F1 to F12. A lookup that checked only the prefix
  // would let some of these through.
  for (const char* code : {"", "Key", "KeyAA", "Keya", "Digit", "Digit10", "F0", "F13", "F1x", "Fn", "Lang1",
                           "Unidentified"}) {
    EXPECT_EQ(web_set1_code(code), 0) << code;
  }
}

#ifdef WORMPIT_COMPARE_SDL_KEYMAP
// Every key the window backend knows gives the same code in the browser.
TEST(WebKeymap, SameCodesAsTheWindowBackend) {
  // Each pair names one physical key twice, by its browser code and by its SDL scancode. Letters,
  // digits and F1 to F10 are added by the loops below.
  std::vector<std::pair<std::string, SDL_Scancode>> keys = {
      {"Enter", SDL_SCANCODE_RETURN},        {"Escape", SDL_SCANCODE_ESCAPE},
      {"Backspace", SDL_SCANCODE_BACKSPACE}, {"Tab", SDL_SCANCODE_TAB},
      {"Space", SDL_SCANCODE_SPACE},         {"Minus", SDL_SCANCODE_MINUS},
      {"Equal", SDL_SCANCODE_EQUALS},        {"BracketLeft", SDL_SCANCODE_LEFTBRACKET},
      {"BracketRight", SDL_SCANCODE_RIGHTBRACKET}, {"Backslash", SDL_SCANCODE_BACKSLASH},
      {"Semicolon", SDL_SCANCODE_SEMICOLON}, {"Quote", SDL_SCANCODE_APOSTROPHE},
      {"Backquote", SDL_SCANCODE_GRAVE},     {"Comma", SDL_SCANCODE_COMMA},
      {"Period", SDL_SCANCODE_PERIOD},       {"Slash", SDL_SCANCODE_SLASH},
      {"CapsLock", SDL_SCANCODE_CAPSLOCK},   {"F11", SDL_SCANCODE_F11},
      {"F12", SDL_SCANCODE_F12},             {"PrintScreen", SDL_SCANCODE_PRINTSCREEN},
      {"ScrollLock", SDL_SCANCODE_SCROLLLOCK}, {"Pause", SDL_SCANCODE_PAUSE},
      {"Insert", SDL_SCANCODE_INSERT},       {"Home", SDL_SCANCODE_HOME},
      {"PageUp", SDL_SCANCODE_PAGEUP},       {"Delete", SDL_SCANCODE_DELETE},
      {"End", SDL_SCANCODE_END},             {"PageDown", SDL_SCANCODE_PAGEDOWN},
      {"ArrowRight", SDL_SCANCODE_RIGHT},    {"ArrowLeft", SDL_SCANCODE_LEFT},
      {"ArrowDown", SDL_SCANCODE_DOWN},      {"ArrowUp", SDL_SCANCODE_UP},
      {"NumLock", SDL_SCANCODE_NUMLOCKCLEAR}, {"NumpadDivide", SDL_SCANCODE_KP_DIVIDE},
      {"NumpadMultiply", SDL_SCANCODE_KP_MULTIPLY}, {"NumpadSubtract", SDL_SCANCODE_KP_MINUS},
      {"NumpadAdd", SDL_SCANCODE_KP_PLUS},   {"NumpadEnter", SDL_SCANCODE_KP_ENTER},
      {"Numpad1", SDL_SCANCODE_KP_1},        {"Numpad2", SDL_SCANCODE_KP_2},
      {"Numpad3", SDL_SCANCODE_KP_3},        {"Numpad4", SDL_SCANCODE_KP_4},
      {"Numpad5", SDL_SCANCODE_KP_5},        {"Numpad6", SDL_SCANCODE_KP_6},
      {"Numpad7", SDL_SCANCODE_KP_7},        {"Numpad8", SDL_SCANCODE_KP_8},
      {"Numpad9", SDL_SCANCODE_KP_9},        {"Numpad0", SDL_SCANCODE_KP_0},
      {"NumpadDecimal", SDL_SCANCODE_KP_PERIOD}, {"IntlBackslash", SDL_SCANCODE_NONUSBACKSLASH},
      {"ControlLeft", SDL_SCANCODE_LCTRL},   {"ShiftLeft", SDL_SCANCODE_LSHIFT},
      {"AltLeft", SDL_SCANCODE_LALT},        {"MetaLeft", SDL_SCANCODE_LGUI},
      {"ControlRight", SDL_SCANCODE_RCTRL},  {"ShiftRight", SDL_SCANCODE_RSHIFT},
      {"AltRight", SDL_SCANCODE_RALT},       {"MetaRight", SDL_SCANCODE_RGUI},
      {"ContextMenu", SDL_SCANCODE_APPLICATION},
  };
  // SDL numbers its letter scancodes consecutively from A, so i = 2 pairs KeyC with
  // SDL_SCANCODE_C.
  for (int i = 0; i < 26; ++i) {
    keys.push_back({std::string("Key") + static_cast<char>('A' + i), static_cast<SDL_Scancode>(SDL_SCANCODE_A + i)});
  }
  // SDL places 0 after 9, as the keyboard does. At i = 10 the name is Digit0 and the scancode
  // SDL_SCANCODE_1 + 9, which is SDL_SCANCODE_0; the same step gives F10.
  for (int i = 1; i <= 10; ++i) {
    keys.push_back({"Digit" + std::to_string(i % 10), static_cast<SDL_Scancode>(SDL_SCANCODE_1 + i - 1)});
    keys.push_back({"F" + std::to_string(i), static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + i - 1)});
  }
  for (const auto& [code, scancode] : keys) {
    // Without this, a key unknown to both tables would pass as 0 equal to 0.
    EXPECT_NE(pc::set1_code(scancode), 0) << code;
    EXPECT_EQ(web_set1_code(code), pc::set1_code(scancode)) << code;
  }
}
#endif

// The standard layout's buttons and the left stick, through the runtime's default mapping: the
// first pad steers blue, the second red; A and Start are Enter, B and Back Esc, X Space.
TEST(WebGamepads, TheStandardLayoutPlaysAsTheWindowsPadsDo) {
  pc::Settings defaults;
  std::vector<std::pair<uint16_t, bool>> pressed;
  // The callback records every key change the map sends. The list it captures by reference is
  // declared earlier, so it outlives the map.
  pc::InputMap map(defaults, [&](uint16_t code, bool down) { pressed.push_back({code, down}); });
  // In the browser's standard layout buttons 12 to 15 are the directional pad in the order up,
  // down, left, right, and 8 and 9 are Back and Start.
  const struct {
    int pad, button;
    uint16_t key;
  } cases[] = {
      {0, 12, kUp}, {0, 13, kDown}, {0, 14, kLeft}, {0, 15, kRight}, {1, 12, kW}, {1, 14, kA}, {1, 13, kS},
      {1, 15, kD},  {0, 0, kEnter}, {1, 9, kEnter}, {1, 1, kEsc},    {0, 8, kEsc},  {0, 2, kSpace},
  };
  for (const auto& c : cases) {
    const std::optional<PadControl> control = pc::web_pad_button(c.button);
    // An empty optional must stop the test here, before it is dereferenced.
    ASSERT_TRUE(control) << c.button;
    // pad_key only looks up the key: the list checked at the end holds no entry from this loop.
    EXPECT_EQ(map.pad_key(c.pad, *control), c.key) << "pad " << c.pad << " button " << c.button;
  }
  EXPECT_EQ(pc::web_pad_button(3), PadControl::Y);
  EXPECT_FALSE(pc::web_pad_button(6)) << "a trigger";
  // The standard layout ends at button 16, so 17 and negative numbers have no control.
  EXPECT_FALSE(pc::web_pad_button(17));
  EXPECT_FALSE(pc::web_pad_button(-1));
  // The stick: full left and up steer, a touch inside the dead zone does not.
  EXPECT_EQ(pc::web_pad_axis(-1.0), -32768);
  // The 16-bit range is uneven, so full right is 32767 where full left is -32768. A reading beyond
  // 1.0 is clamped, since it would not fit.
  EXPECT_EQ(pc::web_pad_axis(1.0), 32767);
  EXPECT_EQ(pc::web_pad_axis(0.0), 0);
  EXPECT_EQ(pc::web_pad_axis(2.0), 32767);
  map.pad_control(0, PadControl::LeftX, pc::web_pad_axis(-0.9));
  map.pad_control(0, PadControl::LeftY, pc::web_pad_axis(-0.1));
  // Comparing the whole list also rules out a repeated press, a release, or an Up from the slight
  // vertical tilt.
  EXPECT_EQ(pressed, (std::vector<std::pair<uint16_t, bool>>{{kLeft, true}}));
}

}  // namespace
