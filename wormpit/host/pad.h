// The controls of a gamepad, by the names of SDL's game-controller layout, which scripts and
// the settings file use too.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace pc {

enum class PadControl : uint8_t {
  A, B, X, Y, Back, Guide, Start, LeftStick, RightStick, LeftShoulder, RightShoulder,
  DpUp, DpDown, DpLeft, DpRight,
  LeftX, LeftY,  // axes, -32768 to 32767; the stick steers as the d-pad does
};
inline constexpr int kPadControls = static_cast<int>(PadControl::LeftY) + 1;
inline constexpr int kPadAxisMin = -32768;
inline constexpr int kPadAxisMax = 32767;

inline bool is_axis(PadControl c) { return c == PadControl::LeftX || c == PadControl::LeftY; }
// "a", "dpup", "leftx", ...
const char* pad_control_name(PadControl c);
std::optional<PadControl> pad_control_by_name(std::string_view name);

}  // namespace pc
