// Browser keys by position (KeyboardEvent.code) to PC scan code set 1, the same codes the
// window backend gives the same keys; and the default layout of gamepads.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace pc {

// The set-1 make code (kExtended for 0E0h-prefixed keys, kKeyPause, kKeyPrintScreen), 0 if none.
uint16_t web_set1_code(std::string_view code);

// A gamepad in the browser's standard layout.
struct PadState {
  static constexpr int kButtons = 17;
  bool buttons[kButtons] = {};
  double axes[2] = {};  // the left stick, -1 (left, up) to 1
};

// The keys a pad holds down. The first pad steers blue (arrows), the second red (W A S D);
// on either, A and Start are Enter, B and Back are Esc, X is Space. Ascending, no repeats.
std::vector<uint16_t> pad_keys(int pad_index, const PadState& pad);

}  // namespace pc
