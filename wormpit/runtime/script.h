// Scripted input for --keys: lines "<ms> <down|up> <code>" (set-1 make code in decimal, or
// "e0:<code>" for an extended key), "<ms> mouse <x> <y> <buttons>", "<ms> pad <n> <control>
// <value>" (a gamepad's button 1 or 0, or axis -32768 to 32767, by SDL's game-controller names)
// and "<ms> pause" / "<ms> resume" (the host's pause); '#' starts a comment.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wormpit/host/pad.h"

namespace pc {

struct ScriptEvent {
  enum class Kind { KeyDown, KeyUp, Mouse, Pad, Pause, Resume };
  int64_t ms = 0;
  Kind kind = Kind::KeyDown;
  uint16_t code = 0;  // with kExtended for extended keys
  int x = 0, y = 0;
  uint16_t buttons = 0;
  int pad = 0;  // a pad line: pad number, control and value
  PadControl control = PadControl::A;
  int value = 0;
};

// Parses a script; on a malformed line returns false with a message naming the source,
// the line and what is wrong.
bool parse_script(const std::string& text, const std::string& source, std::vector<ScriptEvent>& events,
                  std::string& error);
bool load_script(const std::string& path, std::vector<ScriptEvent>& events, std::string& error);

}  // namespace pc
