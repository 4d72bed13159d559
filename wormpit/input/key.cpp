#include "wormpit/input/key.h"

#include <cctype>

namespace wormpit {

std::atomic<uint8_t> scan[128];
std::atomic<uint8_t> asc[128];
std::atomic<uint8_t> keyValue{0};

std::atomic<int16_t> SHIFT_L{0}, SHIFT_R{0}, SHIFT{0};
std::atomic<int16_t> CTRL{0}, CTRL_L{0}, CTRL_R{0};
std::atomic<int16_t> ALT{0}, ALT_L{0}, ALT_R{0};
std::atomic<int16_t> CAPS{0}, NUM{0}, SCROLL{0}, INS{0};

pc::Isr old_vector = nullptr;

const uint8_t codeConvTable[98][2] = {
    // digits, then their shifted characters
    {'1', 0x02}, {'2', 0x03}, {'3', 0x04}, {'4', 0x05}, {'5', 0x06},
    {'6', 0x07}, {'7', 0x08}, {'8', 0x09}, {'9', 0x0A}, {'0', 0x0B},
    {'!', 0x02}, {'@', 0x03}, {'#', 0x04}, {'$', 0x05}, {'%', 0x06},
    {'^', 0x07}, {'&', 0x08}, {'*', 0x09}, {'(', 0x0A}, {')', 0x0B},
    // letters twice: shifted letters are lower case too, callers ask for capitals
    {'a', 0x1E}, {'b', 0x30}, {'c', 0x2E}, {'d', 0x20}, {'e', 0x12}, {'f', 0x21}, {'g', 0x22},
    {'h', 0x23}, {'i', 0x17}, {'j', 0x24}, {'k', 0x25}, {'l', 0x26}, {'m', 0x32}, {'n', 0x31},
    {'o', 0x18}, {'p', 0x19}, {'q', 0x10}, {'r', 0x13}, {'s', 0x1F}, {'t', 0x14}, {'u', 0x16},
    {'v', 0x2F}, {'w', 0x11}, {'x', 0x2D}, {'y', 0x15}, {'z', 0x2C},
    {'a', 0x1E}, {'b', 0x30}, {'c', 0x2E}, {'d', 0x20}, {'e', 0x12}, {'f', 0x21}, {'g', 0x22},
    {'h', 0x23}, {'i', 0x17}, {'j', 0x24}, {'k', 0x25}, {'l', 0x26}, {'m', 0x32}, {'n', 0x31},
    {'o', 0x18}, {'p', 0x19}, {'q', 0x10}, {'r', 0x13}, {'s', 0x1F}, {'t', 0x14}, {'u', 0x16},
    {'v', 0x2F}, {'w', 0x11}, {'x', 0x2D}, {'y', 0x15}, {'z', 0x2C},
    // punctuation, plain then shifted ('/' comes first of its key, so it stays plain)
    {'`', 0x29}, {'-', 0x0C}, {'=', 0x0D}, {'\\', 0x2B}, {'[', 0x1A},
    {']', 0x1B}, {';', 0x27}, {'\'', 0x28}, {',', 0x33}, {'.', 0x34},
    {'~', 0x29}, {'/', 0x35}, {'?', 0x35}, {'_', 0x0C}, {'+', 0x0D}, {'|', 0x2B},
    {'{', 0x1A}, {'}', 0x1B}, {':', 0x27}, {'"', 0x28}, {'<', 0x33}, {'>', 0x34},
    // space, carriage return, tab
    {' ', 0x39}, {13, 0x1C}, {9, 0x0F},
    {0, 0},
};

namespace {

constexpr uint16_t kShiftRight = 0x0001;
constexpr uint16_t kShiftLeft = 0x0002;
constexpr uint16_t kCtrl = 0x0004;
constexpr uint16_t kAlt = 0x0008;
constexpr uint16_t kScrollLock = 0x0010;
constexpr uint16_t kNumLock = 0x0020;
constexpr uint16_t kCapsLock = 0x0040;
constexpr uint16_t kInsert = 0x0080;
constexpr uint16_t kCtrlLeft = 0x0100;
constexpr uint16_t kAltLeft = 0x0200;

void record_byte(uint8_t b) {
  const uint8_t code = b & 0x7F;
  if (b < 0x80) {
    // A make code of a key already held is the keyboard's repeat: it changes nothing.
    if (scan[code] == 0) {
      scan[code] = 1;
      asc[code] = 1;
      keyValue = code;
    }
  } else {
    // Every byte from 80h up counts as a break code, prefixes and acknowledgements included.
    scan[code] = 0;
  }
}

void mirror_flags() {
  const uint16_t word = pc::bda_read16(pc::kBdaKeyFlags);
  SHIFT_L = static_cast<int16_t>(word & kShiftLeft);
  SHIFT_R = static_cast<int16_t>(word & kShiftRight);
  SHIFT = (SHIFT_L != 0 || SHIFT_R != 0) ? 1 : 0;
  ALT = static_cast<int16_t>(word & kAlt);
  ALT_L = static_cast<int16_t>(word & kAltLeft);
  ALT_R = (ALT != 0 && ALT_L == 0) ? 1 : 0;
  CTRL = static_cast<int16_t>(word & kCtrl);
  CTRL_L = static_cast<int16_t>(word & kCtrlLeft);
  CTRL_R = (CTRL != 0 && CTRL_L == 0) ? 1 : 0;
  CAPS = static_cast<int16_t>(word & kCapsLock);
  SCROLL = static_cast<int16_t>(word & kScrollLock);
  NUM = static_cast<int16_t>(word & kNumLock);
  INS = static_cast<int16_t>(word & kInsert);
}

void set_flag(uint16_t bit, int8_t set) {
  pc::disable();
  const uint16_t word = pc::bda_read16(pc::kBdaKeyFlags);
  pc::bda_write16(pc::kBdaKeyFlags, set == 1 ? static_cast<uint16_t>(word | bit)
                                             : static_cast<uint16_t>(word & ~bit));
  pc::enable();
}

}  // namespace

void KeyBoard() {
  pc::disable();
  record_byte(pc::inp(0x60));
  pc::enable();
  // Empty the BIOS key buffer, so that it never holds more than this interrupt's key.
  pc::bda_write8(pc::kBdaKeyHead, 0x30);
  pc::bda_write8(pc::kBdaKeyTail, 0x30);
  // The system's routine reads the byte again, keeps its flags and ends the interrupt.
  pc::chain(old_vector);
  mirror_flags();
}

void SetInterrupt() {
  for (int i = 0; i < 128; ++i) {
    scan[i] = 0;
    asc[i] = 0;
  }
  old_vector = pc::getvect(pc::kVectorKeyboard);
  pc::leaves_screen_alone(KeyBoard);
  pc::setvect(pc::kVectorKeyboard, KeyBoard);
}

void ResetInterrupt() { pc::setvect(pc::kVectorKeyboard, old_vector); }

Key::Key() { SetInterrupt(); }

Key::~Key() { ResetInterrupt(); }

void CapsLock(int8_t set) { set_flag(kCapsLock, set); }
void NumLock(int8_t set) { set_flag(kNumLock, set); }
void ScrollLock(int8_t set) { set_flag(kScrollLock, set); }
void Ins(int8_t set) { set_flag(kInsert, set); }

uint8_t Asc2Scan(int8_t c) {
  const uint8_t wanted = static_cast<uint8_t>(c);
  int i = 0;
  while (codeConvTable[i][0] != 0 && codeConvTable[i][0] != wanted) ++i;
  return codeConvTable[i][1];
}

uint8_t Scan2Asc(int8_t code, int8_t cap) {
  const uint8_t wanted = static_cast<uint8_t>(code);
  // With Shift held the key's second pair is taken.
  int pairsLeft = SHIFT != 0 ? 2 : 1;
  int i = 0;
  for (; codeConvTable[i][1] != 0; ++i) {
    if (codeConvTable[i][1] == wanted && --pairsLeft == 0) break;
  }
  uint8_t c = codeConvTable[i][0];
  if (cap == 1) c = static_cast<uint8_t>(std::toupper(c));
  if (c < 0x1E || c > 0x7F) c = 0;
  return c;
}

}  // namespace wormpit
