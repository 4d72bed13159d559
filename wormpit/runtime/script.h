// Scripted input for --keys: lines "<ms> <down|up> <code>" (set-1 make code in decimal,
// "e0:<code>" for an extended key, "e1:69" for Pause), "<ms> host <down|up> <code>" (the key at
// that position of the host's keyboard: through the host's pages and the key bindings),
// "<ms> mouse <x> <y> <buttons>",
// "<ms> wheel <steps>" (the pointer's wheel, positive towards the user, -127 to 127),
// "<ms> pad <n> <control> <value>" (a gamepad's button 1 or 0, or axis -32768 to 32767, by SDL's
// game-controller names), "<ms> pause" / "<ms> resume" (the host's pause) and "<ms> end" (the
// program is asked to end, as a window close does); '#' starts a comment. A record (--record)
// is a script with a header of comment lines the replay reads back.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wormpit/host/pad.h"
#include "wormpit/pc/pc.h"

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
  Time at = 0;  // ms in machine time, converted once with set_ms so poll points compare without converting

  void set_ms(int64_t when) {
    ms = when;
    at = ms_to_time(when);
  }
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
  std::map<std::string, int> lines;           // and the line each is on
};
// Reads the header of a script's text. False with `error` naming the source and the line of
// a value that is not what its name says (a time of day past the day's last second).
bool read_script_header(const std::string& text, const std::string& source, ScriptHeader& header,
                        std::string& error);

// A script file (--keys, --replay), checked whole when it is opened and then read a line at a
// time as its events fall due, so the memory it takes does not grow with its size.
//
// Only a regular file is taken, no line may pass kMaxScriptLine or hold a control character
// (tabs and a line's carriage return aside), and a record that ends in the middle of a line
// (a program killed while writing it) is read up to its last whole line.
class ScriptFile {
 public:
  ScriptFile() = default;
  ~ScriptFile();
  ScriptFile(const ScriptFile&) = delete;
  ScriptFile& operator=(const ScriptFile&) = delete;

  // False with `error` naming the file, the line and what is wrong; `warning` names the line
  // of a record left out.
  bool open(const std::string& path, std::string& error, std::string& warning);
  const ScriptHeader& header() const { return header_; }
  // The time of the script's end line, if it has one.
  std::optional<int64_t> end_ms() const { return end_ms_; }
  // The next event, or null when none is left.
  const ScriptEvent* next() const { return next_ ? &*next_ : nullptr; }
  // Goes on to the event after next(). False with `error` set when the file no longer reads as
  // it did when opened (it was changed since); no events are left then.
  bool advance(std::string& error);

 private:
  bool read_line(std::string& line, bool& whole);

  std::FILE* file_ = nullptr;
  std::string path_;
  ScriptHeader header_;
  uint64_t length_ = 0;  // the bytes read
  uint64_t offset_ = 0;
  int line_ = 0;
  int64_t last_ms_ = 0;
  std::optional<ScriptEvent> next_;
  std::optional<int64_t> end_ms_;
};

// A value for a message: control characters escaped (\n, \xNN) and a long value cut, with
// its whole length, so a message stays one short line whatever came in.
std::string shown_value(std::string_view value);

// One event as a script line (with its newline), as a record writes it.
std::string format_script_event(const ScriptEvent& e);

}  // namespace pc
