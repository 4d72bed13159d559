/*
 * Translates gamepad controls to their text names and back through one shared table; a name the
 * table lacks gives nullopt.
 */
#include "wormpit/host/pad.h"

namespace pc {

namespace {
// Entries must follow the order of PadControl, whose values index them.
constexpr const char* kNames[kPadControls] = {
    "a",     "b",    "x",      "y",      "back",   "guide",   "start", "leftstick", "rightstick",
    "leftshoulder", "rightshoulder", "dpup", "dpdown", "dpleft", "dpright", "leftx", "lefty"};
}  // namespace

const char* pad_control_name(PadControl c) { return kNames[static_cast<int>(c)]; }

std::optional<PadControl> pad_control_by_name(std::string_view name) {
  for (int i = 0; i < kPadControls; ++i) {
    if (name == kNames[i]) return static_cast<PadControl>(i);
  }
  return std::nullopt;
}

}  // namespace pc
