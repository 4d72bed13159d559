// Browser keys by position (KeyboardEvent.code) to PC scan code set 1, the same codes the
// window backend gives the same keys; and the browser's standard gamepad layout in the names
// the runtime maps to PC keys (the same layout as the window's pads).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "wormpit/host/pad.h"

namespace pc {

// The set-1 make code (kExtended for 0E0h-prefixed keys, kKeyPause, kKeyPrintScreen), 0 if none.
uint16_t web_set1_code(std::string_view code);

// A button of the browser's standard gamepad layout (0 A, 1 B, 2 X, 3 Y, 4 and 5 the shoulders,
// 8 Back, 9 Start, 10 and 11 the sticks, 12 to 15 the d-pad, 16 Guide); none for the triggers
// and buttons past the layout.
std::optional<PadControl> web_pad_button(int index);
// A stick's position, -1 (left, up) to 1, as a pad axis value from -32768 to 32767.
int web_pad_axis(double position);

}  // namespace pc
