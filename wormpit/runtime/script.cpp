/*
 * Reads and writes the text form of input events, one per line, used both for keys files written
 * by hand and for records. read_script_file() loads the text and drops a record's unfinished last
 * line, read_script_header() picks values out of a record's opening comments, and parse_script()
 * turns the lines into events in time order. format_script_event() goes the other way and must
 * keep to the words and ranges that the parser accepts. Errors come back as text with the source
 * and, where one is known, the line.
 */
#include "wormpit/runtime/script.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "wormpit/pc/devices.h"
#include "wormpit/pc/files.h"
#include "wormpit/pc/pc.h"

namespace pc {

namespace {

// Accepts digits alone: a sign is refused, even in "-0" or "+5". `out` is written only on success.
bool parse_number(const std::string& word, long long lo, long long hi, long long& out) {
  if (word.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(word.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || word[0] == '+' || word[0] == '-') return false;
  if (v < lo || v > hi) return false;
  out = v;
  return true;
}

// A whole number that may have a minus sign.
bool parse_signed(const std::string& word, long long lo, long long hi, long long& out) {
  const bool negative = !word.empty() && word[0] == '-';
  long long magnitude = 0;
  // The larger side bounds the magnitude, so for -32768 to 32767 it may reach 32768; the check
  // below then refuses +32768. A second minus sign fails in parse_number().
  if (!parse_number(negative ? word.substr(1) : word, 0, std::max(-lo, hi), magnitude)) return false;
  const long long v = negative ? -magnitude : magnitude;
  if (v < lo || v > hi) return false;
  out = v;
  return true;
}

bool parse_code(std::string word, uint16_t& code) {
  // Pause has a code of its own outside the 1-127 range, so its spelling is matched whole.
  if (word == "e1:69") {
    code = kKeyPause;
    return true;
  }
  uint16_t flags = 0;
  if (word.rfind("e0:", 0) == 0) {
    flags = kExtended;
    word = word.substr(3);
  }
  long long v = 0;
  if (!parse_number(word, 1, 127, v)) return false;
  code = static_cast<uint16_t>(v | flags);
  return true;
}

// "<ms> pad <n> <control> <value>", "<ms> pause", "<ms> resume": the words after the time.
bool parse_host_event(const std::vector<std::string>& w, ScriptEvent& e, std::string& what) {
  // The caller has made sure that w[1] exists.
  if (w[1] == "pause" || w[1] == "resume") {
    // The comma sets the message and then returns false.
    if (w.size() != 2) return what = "expected '<ms> " + w[1] + "'", false;
    e.kind = w[1] == "pause" ? ScriptEvent::Kind::Pause : ScriptEvent::Kind::Resume;
    return true;
  }
  if (w.size() != 5) return what = "expected '<ms> pad <n> <button or axis> <value>'", false;
  long long pad = 0;
  if (!parse_number(w[2], 0, 7, pad)) return what = "pad '" + w[2] + "' is not in 0-7", false;
  const auto control = pad_control_by_name(w[3]);
  if (!control) return what = "'" + w[3] + "' is not a pad button or axis (a, b, x, y, start, back, dpup, ..., leftx, lefty)", false;
  long long value = 0;
  // The control decides the range: an axis takes a signed 16-bit value, a button just 0 or 1.
  if (is_axis(*control)) {
    if (!parse_signed(w[4], -32768, 32767, value)) return what = "axis value '" + w[4] + "' is not in -32768-32767", false;
  } else if (!parse_number(w[4], 0, 1, value)) {
    return what = "button value '" + w[4] + "' is not 0 or 1", false;
  }
  e.kind = ScriptEvent::Kind::Pad;
  e.pad = static_cast<int>(pad);
  e.control = *control;
  e.value = static_cast<int>(value);
  return true;
}

}  // namespace

// Events are appended to what the list already holds, and on failure those from the lines before
// the bad one remain in it.
bool parse_script(const std::string& text, const std::string& source, std::vector<ScriptEvent>& events,
                  std::string& error) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  long long last_ms = 0;
  while (std::getline(in, line)) {
    ++number;
    // Measured before the comment is cut off, so a long comment counts too.
    if (line.size() > kMaxScriptLine) {
      error = source + ":" + std::to_string(number) + ": the line is longer than " + std::to_string(kMaxScriptLine) +
              " bytes";
      return false;
    }
    const size_t hash = line.find('#');
    // A comment may follow an event, as in "100 down 30 # A".
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    auto fail = [&](const std::string& what) {
      error = source + ":" + std::to_string(number) + ": " + what;
      return false;
    };
    ScriptEvent e;
    long long ms = 0;
    // The full 64-bit range is allowed here so that a number too large for the clock gets its own
    // message below.
    if (!parse_number(w[0], 0, INT64_MAX, ms)) return fail("'" + w[0] + "' is not a time in milliseconds");
    if (ms > kLatestMs) return fail("time " + w[0] + " is later than the clock holds (" + std::to_string(kLatestMs) + " ms)");
    // Equal times are allowed, and such events keep the order of their lines.
    if (ms < last_ms) return fail("time " + w[0] + " is earlier than the line before");
    last_ms = ms;
    e.ms = ms;
    if (w.size() < 2) return fail("missing event after the time");
    if (w[1] == "down" || w[1] == "up") {
      if (w.size() != 3) return fail("expected '<ms> " + w[1] + " <code>'");
      e.kind = w[1] == "down" ? ScriptEvent::Kind::KeyDown : ScriptEvent::Kind::KeyUp;
      if (!parse_code(w[2], e.code)) return fail("'" + w[2] + "' is not a scan code (1-127, e0:1-127 or e1:69)");
    } else if (w[1] == "mouse") {
      if (w.size() != 5) return fail("expected '<ms> mouse <x> <y> <buttons>'");
      long long x = 0, y = 0, b = 0;
      if (!parse_number(w[2], 0, 639, x)) return fail("mouse x '" + w[2] + "' is not in 0-639");
      if (!parse_number(w[3], 0, 199, y)) return fail("mouse y '" + w[3] + "' is not in 0-199");
      if (!parse_number(w[4], 0, 7, b)) return fail("mouse buttons '" + w[4] + "' are not in 0-7");
      e.kind = ScriptEvent::Kind::Mouse;
      e.x = static_cast<int>(x);
      e.y = static_cast<int>(y);
      e.buttons = static_cast<uint16_t>(b);
    } else if (w[1] == "wheel") {
      long long steps = 0;
      if (w.size() != 3) return fail("expected '<ms> wheel <steps>'");
      if (!parse_signed(w[2], -127, 127, steps)) return fail("wheel steps '" + w[2] + "' are not in -127-127");
      e.kind = ScriptEvent::Kind::Wheel;
      e.value = static_cast<int>(steps);
    } else if (w[1] == "pad" || w[1] == "pause" || w[1] == "resume") {
      std::string what;
      if (!parse_host_event(w, e, what)) return fail(what);
    } else if (w[1] == "end") {
      if (w.size() != 2) return fail("expected '<ms> end'");
      e.kind = ScriptEvent::Kind::End;
    } else {
      return fail("unknown event '" + w[1] + "' (expected down, up, mouse, wheel, pad, pause, resume or end)");
    }
    events.push_back(e);
  }
  return true;
}

ScriptHeader read_script_header(const std::string& text) {
  ScriptHeader header;
  header.record = text.rfind(kRecordMark, 0) == 0;
  // Only a record's comments are read: those of a keys file written by hand are prose.
  if (!header.record) return header;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string hash, name, value;
    words >> hash;
    if (hash.empty()) continue;
    if (hash != "#") {
      if (hash[0] == '#') continue;  // a comment without a space after '#'
      break;                         // the first event ends the header
    }
    // Takes the first two words after the '#', so "# seed 42 more" gives "seed" the value "42". A
    // comment with fewer words is passed over.
    if (!(words >> name >> value)) continue;
    header.values.emplace(name, value);
    long long seconds = 0;
    // Seconds since midnight, up to 24 * 3600 - 1. A value outside that range stays in the map but
    // leaves time_of_day as it was.
    if (name == "time-of-day" && parse_number(value, 0, 86399, seconds)) {
      header.time_of_day = static_cast<uint32_t>(seconds);
    }
  }
  return header;
}

bool read_script_file(const std::string& path, std::string& text, std::string& error, std::string& warning) {
  std::FILE* file = open_input(path);
  if (!file) {
    // errno still belongs to open_input() here, so no other call may come between.
    error = errno == ENOTSUP || errno == EISDIR
                ? path + ": not a regular file (a keys file cannot be a directory, a device or a pipe)"
                : path + ": cannot open the keys file: " + std::strerror(errno);
    return false;
  }
  text.clear();
  char buffer[8192];
  size_t line_start = 0;
  int line = 1;
  while (const size_t n = std::fread(buffer, 1, sizeof buffer, file)) {
    for (size_t i = 0; i < n; ++i) {
      text.push_back(buffer[i]);
      if (buffer[i] == '\n') {
        line_start = text.size();
        // `line` is the number of the line being read, so after three complete lines it is 4.
        ++line;
      } else if (text.size() - line_start > kMaxScriptLine) {
        error = path + ":" + std::to_string(line) + ": the line is longer than " + std::to_string(kMaxScriptLine) +
                " bytes";
        std::fclose(file);
        return false;
      }
    }
  }
  // Must be asked before the file is closed. fread returns 0 both at the end and on an error.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    error = path + ": cannot read the keys file";
    return false;
  }
  // Every line of a record ends with its newline: one without it was being written when the
  // recording program ended.
  if (line_start < text.size() && read_script_header(text).record) {
    warning = path + ":" + std::to_string(line) + ": the record ends in the middle of this line; it is read up to line " +
              std::to_string(line - 1);
    // The cut line could otherwise pass for a valid event: "120 down 30" broken off as "120 down
    // 3" names another key.
    text.resize(line_start);
  }
  return true;
}

std::string format_script_event(const ScriptEvent& e) {
  std::string line = std::to_string(e.ms);
  switch (e.kind) {
    case ScriptEvent::Kind::KeyDown:
    case ScriptEvent::Kind::KeyUp: {
      line += e.kind == ScriptEvent::Kind::KeyDown ? " down " : " up ";
      // Tested before the flags, since Pause is not written as a number with an optional "e0:".
      if (e.code == kKeyPause) {
        line += "e1:69";
      } else {
        if (e.code & kExtended) line += "e0:";
        // The mask takes off the flags, so an extended 72 is written "e0:72", which parse_code()
        // turns back into the same code.
        line += std::to_string(e.code & 0x7F);
      }
      break;
    }
    case ScriptEvent::Kind::Mouse:
      line += " mouse " + std::to_string(e.x) + " " + std::to_string(e.y) + " " + std::to_string(e.buttons);
      break;
    case ScriptEvent::Kind::Wheel:
      line += " wheel " + std::to_string(e.value);
      break;
    case ScriptEvent::Kind::Pad:
      line += " pad " + std::to_string(e.pad) + " " + pad_control_name(e.control) + " " + std::to_string(e.value);
      break;
    case ScriptEvent::Kind::Pause:
      line += " pause";
      break;
    case ScriptEvent::Kind::Resume:
      line += " resume";
      break;
    case ScriptEvent::Kind::End:
      line += " end";
      break;
  }
  // The newline marks the event as complete; without it read_script_file() would drop the last
  // line of a record.
  return line + "\n";
}

}  // namespace pc
