// Scripted input for --keys: lines "<ms> <down|up> <code>" (set-1 make code in decimal,
// "e0:<code>" for an extended key, "e1:69" for Pause), "<ms> mouse <x> <y> <buttons>",
// "<ms> wheel <steps>" (the pointer's wheel, positive towards the user, -127 to 127),
// "<ms> pad <n> <control> <value>" (a gamepad's button 1 or 0, or axis -32768 to 32767, by SDL's
// game-controller names), "<ms> pause" / "<ms> resume" (the host's pause) and "<ms> end" (the
// program is asked to end, as a window close does); '#' starts a comment. A record (--record)
// is a script with a header of comment lines the replay reads back.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "wormpit/host/pad.h"

namespace pc {

struct ScriptEvent {
  enum class Kind { KeyDown, KeyUp, Mouse, Wheel, Pad, Pause, Resume, End };
  int64_t ms = 0;
  Kind kind = Kind::KeyDown;
  uint16_t code = 0;  // with kExtended for extended keys
  int x = 0, y = 0;
  uint16_t buttons = 0;
  int pad = 0;  // a pad line: pad number, control and value
  PadControl control = PadControl::A;
  int value = 0;  // and a wheel line's steps
  bool host = false;  // a key by its position on the host's keyboard, through the key bindings
};

// Parses a script; on a malformed line returns false with a message naming the source,
// the line and what is wrong.
bool parse_script(const std::string& text, const std::string& source, std::vector<ScriptEvent>& events,
                  std::string& error);

// The longest line a script may have.
inline constexpr size_t kMaxScriptLine = 4096;

// The header of a record (a script whose first line begins with kRecordMark): its comment
// lines "# <name> <value>" before the first event. Other scripts have none.
inline constexpr char kRecordMark[] = "# wormpit record";
struct ScriptHeader {
  bool record = false;                       // the file begins with kRecordMark
  std::optional<uint32_t> time_of_day;       // "# time-of-day <seconds since midnight>"
  std::map<std::string, std::string> values;  // every "# <name> <value>" line of the header
};
ScriptHeader read_script_header(const std::string& text);

// Reads a script file: only a regular file is taken, no line may pass kMaxScriptLine, and a
// record that ends in the middle of a line (a program killed while writing it) is read up to its
// last whole line, with `warning` naming the line left out.
bool read_script_file(const std::string& path, std::string& text, std::string& error, std::string& warning);

// One event as a script line (with its newline), as a record writes it.
std::string format_script_event(const ScriptEvent& e);

}  // namespace pc
