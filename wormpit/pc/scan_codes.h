// The keys' scan codes as the keyboard sends them (set 1 make codes; the break code is the make
// code with bit 7 set): the indices of the library's key table and the codes of scripted keys.
// The grey keys (arrows, Home, ...) send their keypad twin's code after E0h, so their names
// stand for both.
#pragma once

#include <cstdint>

namespace pc::scan_codes {

inline constexpr uint8_t kScanEsc = 0x01, kScanBackspace = 0x0E, kScanTab = 0x0F, kScanEnter = 0x1C, kScanCtrl = 0x1D,
                         kScanLeftShift = 0x2A, kScanRightShift = 0x36, kScanAlt = 0x38, kScanSpace = 0x39;

inline constexpr uint8_t kScanQ = 0x10, kScanW = 0x11, kScanE = 0x12, kScanR = 0x13, kScanT = 0x14, kScanY = 0x15,
                         kScanU = 0x16, kScanI = 0x17, kScanO = 0x18, kScanP = 0x19;
inline constexpr uint8_t kScanA = 0x1E, kScanS = 0x1F, kScanD = 0x20, kScanF = 0x21, kScanG = 0x22, kScanH = 0x23,
                         kScanJ = 0x24, kScanK = 0x25, kScanL = 0x26;
inline constexpr uint8_t kScanZ = 0x2C, kScanX = 0x2D, kScanC = 0x2E, kScanV = 0x2F, kScanB = 0x30, kScanN = 0x31,
                         kScanM = 0x32;

inline constexpr uint8_t kScanF1 = 0x3B, kScanF2 = 0x3C, kScanF3 = 0x3D, kScanF4 = 0x3E, kScanF5 = 0x3F,
                         kScanF6 = 0x40, kScanF7 = 0x41, kScanF8 = 0x42, kScanF9 = 0x43, kScanF10 = 0x44,
                         kScanF11 = 0x57, kScanF12 = 0x58;

inline constexpr uint8_t kScanHome = 0x47, kScanUp = 0x48, kScanPageUp = 0x49, kScanLeft = 0x4B, kScanRight = 0x4D,
                         kScanEnd = 0x4F, kScanDown = 0x50, kScanPageDown = 0x51, kScanInsert = 0x52,
                         kScanDelete = 0x53;

}  // namespace pc::scan_codes
