#include "wormpit/runtime/script.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "wormpit/pc/devices.h"
#include "wormpit/pc/files.h"
#include "wormpit/pc/pc.h"

namespace pc {

namespace {

// Decimal digits alone, no sign (a word holds no white space).
bool parse_number(std::string_view word, long long lo, long long hi, long long& out) {
  if (word.empty() || word[0] == '+' || word[0] == '-') return false;
  long long v = 0;
  const char* const end = word.data() + word.size();
  const auto [stop, error] = std::from_chars(word.data(), end, v);
  if (error != std::errc() || stop != end) return false;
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
  if (w[1] == "pause" || w[1] == "resume") {
    if (w.size() != 2) return what = "expected '<ms> " + w[1] + "'", false;
    e.kind = w[1] == "pause" ? ScriptEvent::Kind::Pause : ScriptEvent::Kind::Resume;
    return true;
  }
  if (w.size() != 5) return what = "expected '<ms> pad <n> <button or axis> <value>'", false;
  long long pad = 0;
  if (!parse_number(w[2], 0, 7, pad)) return what = "pad " + shown_value(w[2]) + " is not in 0-7", false;
  const auto control = pad_control_by_name(w[3]);
  if (!control) return what = shown_value(w[3]) + " is not a pad button or axis (a, b, x, y, start, back, dpup, ..., leftx, lefty)", false;
  long long value = 0;
  if (is_axis(*control)) {
    if (!parse_signed(w[4], -32768, 32767, value)) return what = "axis value " + shown_value(w[4]) + " is not in -32768-32767", false;
  } else if (!parse_number(w[4], 0, 1, value)) {
    return what = "button value " + shown_value(w[4]) + " is not 0 or 1", false;
  }
  e.kind = ScriptEvent::Kind::Pad;
  e.pad = static_cast<int>(pad);
  e.control = *control;
  e.value = static_cast<int>(value);
  return true;
}

// A control character other than a tab, or a carriage return ending the line: its place, or
// npos.
size_t control_character(std::string_view line) {
  for (size_t i = 0; i < line.size(); ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    if ((c < 0x20 && c != '\t' && !(c == '\r' && i + 1 == line.size())) || c == 0x7F) return i;
  }
  return std::string_view::npos;
}

// The words of a line, split at spaces, tabs and a carriage return (the only white space an
// event's line may hold) or at the `separators` given.
std::vector<std::string> words_of(std::string_view text, std::string_view separators = " \t\r") {
  // A character at a time: the string's own look for any of a set asks the C library once a
  // character.
  auto separates = [separators](char c) { return std::find(separators.begin(), separators.end(), c) != separators.end(); };
  std::vector<std::string> words;
  words.reserve(6);  // the longest event's words: one allocation a line
  auto at = text.begin();
  for (;;) {
    const auto start = std::find_if_not(at, text.end(), separates);
    if (start == text.end()) return words;
    at = std::find_if(start, text.end(), separates);
    words.emplace_back(start, at);
  }
}

// One line of a script, without its newline: an event, nothing for a comment or a blank line,
// or false with `what` for a malformed line.
bool parse_script_line(std::string_view text, int64_t& last_ms, std::optional<ScriptEvent>& event, std::string& what) {
  event.reset();
  if (text.size() > kMaxScriptLine) return what = "the line is longer than " + std::to_string(kMaxScriptLine) + " bytes", false;
  if (const size_t at = control_character(text); at != std::string_view::npos) {
    return what = "control character " + shown_value(text.substr(at, 1)) + " at byte " + std::to_string(at + 1), false;
  }
  const std::vector<std::string> w = words_of(text.substr(0, text.find('#')));
  if (w.empty()) return true;
  auto fail = [&](const std::string& message) {
    what = message;
    return false;
  };
  ScriptEvent e;
  long long ms = 0;
  if (!parse_number(w[0], 0, INT64_MAX, ms)) return fail(shown_value(w[0]) + " is not a time in milliseconds");
  if (ms > kLatestMs) {
    return fail("time " + w[0] + " is later than the clock holds (" + std::to_string(kLatestMs) + " ms)");
  }
  if (ms < last_ms) return fail("time " + w[0] + " is earlier than the line before");
  e.set_ms(ms);
  if (w.size() < 2) return fail("missing event after the time");
  if (w[1] == "down" || w[1] == "up" || w[1] == "host") {
    // "<ms> host down <code>": the key at that position of the host's keyboard.
    e.host = w[1] == "host";
    const size_t at = e.host ? 2 : 1;
    if (e.host && (w.size() < 3 || (w[2] != "down" && w[2] != "up"))) return fail("expected '<ms> host down|up <code>'");
    if (w.size() != at + 2) return fail("expected '<ms> " + std::string(e.host ? "host " : "") + w[at] + " <code>'");
    e.kind = w[at] == "down" ? ScriptEvent::Kind::KeyDown : ScriptEvent::Kind::KeyUp;
    if (!parse_code(w[at + 1], e.code)) {
      return fail(shown_value(w[at + 1]) + " is not a scan code (1-127, e0:1-127 or e1:69)");
    }
  } else if (w[1] == "mouse") {
    if (w.size() != 5) return fail("expected '<ms> mouse <x> <y> <buttons>'");
    long long x = 0, y = 0, b = 0;
    if (!parse_number(w[2], 0, 639, x)) return fail("mouse x " + shown_value(w[2]) + " is not in 0-639");
    if (!parse_number(w[3], 0, 199, y)) return fail("mouse y " + shown_value(w[3]) + " is not in 0-199");
    if (!parse_number(w[4], 0, 7, b)) return fail("mouse buttons " + shown_value(w[4]) + " are not in 0-7");
    e.kind = ScriptEvent::Kind::Mouse;
    e.x = static_cast<int>(x);
    e.y = static_cast<int>(y);
    e.buttons = static_cast<uint16_t>(b);
  } else if (w[1] == "wheel") {
    long long steps = 0;
    if (w.size() != 3) return fail("expected '<ms> wheel <steps>'");
    if (!parse_signed(w[2], -127, 127, steps)) return fail("wheel steps " + shown_value(w[2]) + " are not in -127-127");
    e.kind = ScriptEvent::Kind::Wheel;
    e.value = static_cast<int>(steps);
  } else if (w[1] == "pad" || w[1] == "pause" || w[1] == "resume") {
    if (!parse_host_event(w, e, what)) return false;
  } else if (w[1] == "end") {
    if (w.size() != 2) return fail("expected '<ms> end'");
    e.kind = ScriptEvent::Kind::End;
  } else {
    return fail("unknown event " + shown_value(w[1]) + " (expected down, up, host, mouse, wheel, pad, pause, resume or end)");
  }
  last_ms = ms;
  event = e;
  return true;
}

// Takes the header's lines one at a time, until the first event.
class HeaderReader {
 public:
  explicit HeaderReader(ScriptHeader& header) : header_(header) {}
  // False with `what` for a bad value; `done` once the header has ended.
  bool line(std::string_view text, int number, std::string& what) {
    if (done_) return true;
    if (number == 1) header_.record = text.rfind(kRecordMark, 0) == 0;
    // Only a record's comments are read: those of a keys file written by hand are prose.
    if (!header_.record) return done_ = true;
    // A header's comment may be split at any white space.
    const std::vector<std::string> words = words_of(text, " \t\n\v\f\r");
    if (words.empty()) return true;
    if (words[0] != "#") {
      if (words[0][0] != '#') done_ = true;  // the first event ends the header
      return true;                          // a comment without a space after '#' is no value
    }
    if (words.size() < 3) return true;
    const std::string& name = words[1];
    const std::string& value = words[2];
    header_.values[name] = value;
    header_.lines[name] = number;
    long long seconds = 0;
    if (name == "time-of-day") {
      if (!parse_number(value, 0, 86399, seconds)) {
        return what = "time-of-day " + shown_value(value) + " is not a second of the day (0 to 86399)", false;
      }
      header_.time_of_day = static_cast<uint32_t>(seconds);
    }
    return true;
  }
  bool done() const { return done_; }

 private:
  ScriptHeader& header_;
  bool done_ = false;
};

std::string at_line(const std::string& source, int line, const std::string& what) {
  return source + ":" + std::to_string(line) + ": " + what;
}

}  // namespace

bool parse_script(const std::string& text, const std::string& source, std::vector<ScriptEvent>& events,
                  std::string& error) {
  int64_t last_ms = 0;
  int number = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    ++number;
    std::optional<ScriptEvent> event;
    std::string what;
    if (!parse_script_line(std::string_view(text).substr(start, end - start), last_ms, event, what)) {
      error = at_line(source, number, what);
      return false;
    }
    if (event) events.push_back(*event);
    start = end + 1;
  }
  return true;
}

bool read_script_header(const std::string& text, const std::string& source, ScriptHeader& header,
                        std::string& error) {
  header = ScriptHeader{};
  HeaderReader reader(header);
  int number = 0;
  for (size_t start = 0; start < text.size() && !reader.done();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string what;
    if (!reader.line(std::string_view(text).substr(start, end - start), ++number, what)) {
      error = at_line(source, number, what);
      return false;
    }
    start = end + 1;
  }
  return true;
}

ScriptFile::~ScriptFile() {
  if (file_) std::fclose(file_);
}

// A line and whether its newline ended it; false at the end of what is read. A line past the
// longest is cut one byte beyond it, enough to be refused.
bool ScriptFile::read_line(std::string& line, bool& whole) {
  line.clear();
  whole = false;
  while (offset_ < length_) {
    const int c = getc_unlocked(file_);
    if (c == EOF) break;
    ++offset_;
    if (c == '\n') {
      whole = true;
      return true;
    }
    if (line.size() <= kMaxScriptLine) line.push_back(static_cast<char>(c));
  }
  return !line.empty();
}

bool ScriptFile::open(const std::string& path, std::string& error, std::string& warning) {
  file_ = open_input(path);
  if (!file_) {
    error = errno == ENOTSUP || errno == EISDIR
                ? path + ": not a regular file (a keys file cannot be a directory, a device or a pipe)"
                : path + ": cannot open the keys file: " + std::strerror(errno);
    return false;
  }
  path_ = path;
  // The whole file is checked first, so a bad line stops the program before it starts.
  length_ = UINT64_MAX;
  HeaderReader header(header_);
  std::string line, what;
  uint64_t whole_length = 0;
  bool whole = false;
  while (read_line(line, whole)) {
    ++line_;
    if (!whole && header_.record) {
      warning = at_line(path, line_, "the record ends in the middle of this line; it is read up to line " +
                                         std::to_string(line_ - 1));
      break;
    }
    std::optional<ScriptEvent> event;
    if (!header.line(line, line_, what) || !parse_script_line(line, last_ms_, event, what)) {
      error = at_line(path, line_, what);
      return false;
    }
    if (event && event->kind == ScriptEvent::Kind::End && !end_ms_) end_ms_ = event->ms;
    whole_length = offset_;
  }
  if (std::ferror(file_)) {
    error = path + ": cannot read the keys file: " + std::strerror(errno);
    return false;
  }
  // Then it is read again as its events fall due.
  std::rewind(file_);
  length_ = whole_length;
  offset_ = 0;
  line_ = 0;
  last_ms_ = 0;
  return advance(error);
}

bool ScriptFile::advance(std::string& error) {
  next_.reset();
  std::string line, what;
  bool whole = false;
  while (!next_ && read_line(line, whole)) {
    ++line_;
    if (!parse_script_line(line, last_ms_, next_, what)) {
      error = at_line(path_, line_, what + " (the file changed while it was read)");
      next_.reset();
      length_ = offset_;
      return false;
    }
  }
  return true;
}

std::string shown_value(std::string_view value) {
  static constexpr size_t kLongest = 40;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "'";
  for (size_t i = 0; i < value.size() && i < kLongest; ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  out += "'";
  if (value.size() > kLongest) out += "... (" + std::to_string(value.size()) + " bytes)";
  return out;
}

std::string format_script_event(const ScriptEvent& e) {
  std::string line = std::to_string(e.ms);
  switch (e.kind) {
    case ScriptEvent::Kind::KeyDown:
    case ScriptEvent::Kind::KeyUp: {
      if (e.host) line += " host";
      line += e.kind == ScriptEvent::Kind::KeyDown ? " down " : " up ";
      if (e.code == kKeyPause) {
        line += "e1:69";
      } else {
        if (e.code & kExtended) line += "e0:";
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
  return line + "\n";
}

}  // namespace pc
