#include "wormpit/runtime/script.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "wormpit/pc/devices.h"
#include "wormpit/pc/pc.h"

namespace pc {

namespace {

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

bool parse_code(std::string word, uint16_t& code) {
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
  if (!parse_number(w[2], 0, 7, pad)) return what = "pad '" + w[2] + "' is not in 0-7", false;
  const auto control = pad_control_by_name(w[3]);
  if (!control) return what = "'" + w[3] + "' is not a pad button or axis (a, b, x, y, start, back, dpup, ..., leftx, lefty)", false;
  long long value = 0;
  const bool negative = !w[4].empty() && w[4][0] == '-';
  if (is_axis(*control)) {
    if (!parse_number(negative ? w[4].substr(1) : w[4], 0, negative ? 32768 : 32767, value)) {
      return what = "axis value '" + w[4] + "' is not in -32768-32767", false;
    }
    if (negative) value = -value;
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

bool parse_script(const std::string& text, const std::string& source, std::vector<ScriptEvent>& events,
                  std::string& error) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  long long last_ms = 0;
  while (std::getline(in, line)) {
    ++number;
    const size_t hash = line.find('#');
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
    if (!parse_number(w[0], 0, INT64_MAX, ms)) return fail("'" + w[0] + "' is not a time in milliseconds");
    if (ms > kLatestMs) return fail("time " + w[0] + " is later than the clock holds (" + std::to_string(kLatestMs) + " ms)");
    if (ms < last_ms) return fail("time " + w[0] + " is earlier than the line before");
    last_ms = ms;
    e.ms = ms;
    if (w.size() < 2) return fail("missing event after the time");
    if (w[1] == "down" || w[1] == "up") {
      if (w.size() != 3) return fail("expected '<ms> " + w[1] + " <code>'");
      e.kind = w[1] == "down" ? ScriptEvent::Kind::KeyDown : ScriptEvent::Kind::KeyUp;
      if (!parse_code(w[2], e.code)) return fail("'" + w[2] + "' is not a scan code (1-127 or e0:1-127)");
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
    } else if (w[1] == "pad" || w[1] == "pause" || w[1] == "resume") {
      std::string what;
      if (!parse_host_event(w, e, what)) return fail(what);
    } else {
      return fail("unknown event '" + w[1] + "' (expected down, up, mouse, pad, pause or resume)");
    }
    events.push_back(e);
  }
  return true;
}

bool load_script(const std::string& path, std::vector<ScriptEvent>& events, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = path + ": cannot open the keys file";
    return false;
  }
  std::ostringstream text;
  text << file.rdbuf();
  return parse_script(text.str(), path, events, error);
}

}  // namespace pc
