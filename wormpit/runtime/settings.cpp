/*
 * Turns a TOML text into a Settings value and writes such a value back as a commented file.
 * parse_settings scans the raw text for forms the toml++ parser must not be given, parses it, then
 * hands the root table to SettingsReader, which passes each section to the method that fills its
 * part of one Settings. What a file leaves out keeps the default of Settings, and the first
 * problem throws SettingsError, so half-read settings never get out. The other way, settings_body
 * makes the text and the two write functions put it on disk through ReplacingFile. A new setting
 * needs both a branch in the reader and a line in settings_body.
 */
#include "wormpit/runtime/settings.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>
#include <toml++/toml.h>

#include "wormpit/host/host.h"
#include "wormpit/pc/files.h"
#include "wormpit/runtime/key_names.h"
#include "wormpit/runtime/script.h"

namespace pc {

namespace {

// Pads are numbered 0 to 7. The reader takes a pad's number as a single digit, so this cannot go
// above 10 without changing that test.
constexpr int kMaxPads = 8;

// Letters put in, left out or changed between two names.
size_t edits(const std::string& a, const std::string& b) {
  // Levenshtein distance with a single row kept: before round i, row[j] is the distance from the
  // first i - 1 letters of a to the first j letters of b. "musc" against "music" ends at 1, the i
  // put in.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // Holds the previous round's row[j - 1], which the inner loop has already overwritten by the
    // time row[j] needs it; `above` saves the next one before it is lost too.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// A key as it was written when it is short and printable, else escaped and cut, so that a
// message stays one short line.
std::string shown_key(const std::string& key) {
  static constexpr size_t kLongestPlain = 80;
  // The cast matters: iscntrl is undefined for negative values, which bytes beyond ASCII are where
  // char is signed.
  const bool printable = std::none_of(key.begin(), key.end(), [](char c) { return std::iscntrl(static_cast<unsigned char>(c)); });
  return printable && key.size() <= kLongestPlain ? key : shown_value(key);
}

// "; did you mean 'KNOWN'?" for the known name nearest to `name`, when near enough to be a slip.
std::string suggestion(const std::string& name, const std::vector<std::string>& known) {
  const std::string* best = nullptr;
  // One more than the edits allowed, because the test below is strict: a 4-letter name may be 2
  // edits off (max(2, 1) + 1 = 3), a 12-letter one 4. It shrinks with each nearer name, so of two
  // equally near the first in `known` wins.
  size_t best_edits = std::max<size_t>(2, name.size() / 3) + 1;
  for (const std::string& k : known) {
    const size_t n = edits(name, k);
    if (n < best_edits) {
      best = &k;
      best_edits = n;
    }
  }
  return best ? "; did you mean '" + *best + "'?" : "";
}

}  // namespace

// The one list of accepted languages, also used by the reader for game.language; the reader's
// message names the same two and has to follow a change here.
bool is_game_language(const std::string& language) { return language == "ko" || language == "en"; }

namespace {

// Reads one file's tables, failing with the file, the line and the key.
class SettingsReader {
 public:
  explicit SettingsReader(const std::string& source) : source_(source) {}

  Settings read(const toml::table& root) {
    Settings s;
    // toml::table iterates by sorted name, not in the order of the file, so bindings are pushed in
    // that order too.
    for (const auto& [name, node] : root) {
      const std::string section(name.str());
      const toml::table* table = node.as_table();
      // A key written before any section header, such as a bare mute = true at the top, ends here.
      if (!table) fail(node, section, "expected a section such as [" + section + "]");
      if (section == "video") {
        video(*table, s);
      } else if (section == "audio") {
        audio(*table, s);
      } else if (section == "input") {
        input(*table, s);
      } else if (section == "keys") {
        keys(*table, s);
      } else if (section == "pad") {
        // -1 stands for every pad; the method calls itself with 0 to 7 for the numbered tables
        // inside.
        pad(*table, -1, s);
      } else if (section == "game") {
        game(*table, s);
      } else if (section == "net") {
        net(*table, s);
      } else {
        fail(node, section,
             "unknown section (expected video, audio, input, keys, pad, game or net)" +
                 suggestion(section, {"video", "audio", "input", "keys", "pad", "game", "net"}));
      }
    }
    return s;
  }

 private:
  // Being [[noreturn]], it lets the value readers below end in a call to it without a return. A
  // message reads like "settings.toml:7: audio.music: 120 is not from 0 to 100".
  [[noreturn]] void fail(const toml::node& node, const std::string& key, const std::string& what) const {
    throw SettingsError(source_ + ":" + std::to_string(node.source().begin.line) + ": " + shown_key(key) + ": " + what);
  }

  bool boolean(const toml::node& node, const std::string& key) const {
    // value_exact converts nothing, so 1 or "true" is refused rather than taken as a boolean.
    if (const auto v = node.value_exact<bool>()) return *v;
    fail(node, key, "expected true or false");
  }

  // Both ends of the range are allowed. A float such as 50.0 is refused as not being a whole
  // number.
  int integer(const toml::node& node, const std::string& key, int lo, int hi) const {
    const auto v = node.value_exact<int64_t>();
    if (!v) fail(node, key, "expected a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
    // Compared as 64 bits, before the cast: 4294967297 is reported as out of range instead of
    // wrapping to 1.
    if (*v < lo || *v > hi) {
      fail(node, key, std::to_string(*v) + " is not from " + std::to_string(lo) + " to " + std::to_string(hi));
    }
    return static_cast<int>(*v);
  }

  std::string text(const toml::node& node, const std::string& key) const {
    if (const auto v = node.value_exact<std::string>()) return *v;
    fail(node, key, "expected a string");
  }

  // A PC key: its name or set-1 code as a string, or the code as a number.
  uint16_t pc_key(const toml::node& node, const std::string& key) const {
    if (const auto number = node.value_exact<int64_t>()) {
      // Plain numbers cover only the codes without a prefix; an extended key has to be a string
      // such as "e0:72". 0 is refused, which leaves it free to mean "none" in a pad binding.
      if (*number >= 1 && *number <= 127) return static_cast<uint16_t>(*number);
      fail(node, key, std::to_string(*number) + " is not a set-1 code (1 to 127)");
    }
    const std::string name = text(node, key);
    if (const auto code = key_by_name_or_code(name)) return *code;
    fail(node, key, shown_value(name) + " is not a PC key (a key's name such as \"Left\" or \"A\", or a set-1 code such as 30 or \"e0:72\")");
  }

  template <typename Each>
  void each(const toml::table& table, const std::string& section, Each&& apply) {
    // Hands on the bare name to choose by and the dotted name for messages: "music" and
    // "audio.music" for that key in [audio].
    for (const auto& [name, node] : table) apply(std::string(name.str()), section + "." + std::string(name.str()), node);
  }

  [[noreturn]] void unknown(const toml::node& node, const std::string& key, const std::string& name,
                            const std::vector<std::string>& known) const {
    // `key` is the dotted name shown in the message, `name` the bare one compared with the
    // section's known names. Each caller's list has to match its branches, or a valid key is never
    // suggested.
    fail(node, key, "unknown key" + suggestion(name, known));
  }

  void video(const toml::table& table, Settings& s) {
    each(table, "video", [&](const std::string& name, const std::string& key, const toml::node& node) {
      if (name == "scale") {
        const std::string v = text(node, key);
        if (v != "aspect" && v != "integer") fail(node, key, shown_value(v) + " is not \"aspect\" or \"integer\"");
        s.integer_scale = v == "integer";
      } else if (name == "fullscreen") {
        s.fullscreen = boolean(node, key);
      } else {
        unknown(node, key, name, {"scale", "fullscreen"});
      }
    });
  }

  void audio(const toml::table& table, Settings& s) {
    each(table, "audio", [&](const std::string& name, const std::string& key, const toml::node& node) {
      if (name == "master") {
        s.master = integer(node, key, 0, 100);
      } else if (name == "music") {
        s.music = integer(node, key, 0, 100);
      } else if (name == "effects") {
        s.effects = integer(node, key, 0, 100);
      } else if (name == "mute") {
        s.mute = boolean(node, key);
      } else if (name == "buffer") {
        s.buffer = integer(node, key, 64, 16384);
        // A power of two shares no bit with the number below it: 512 & 511 is 0, while 500 & 499
        // is 496. Zero would pass this test too, but the range above has already refused it.
        if ((s.buffer & (s.buffer - 1)) != 0) fail(node, key, std::to_string(s.buffer) + " is not a power of two");
      } else if (name == "fm") {
        const std::string v = text(node, key);
        // Comes back empty both for an unknown word and for an engine this build lacks; the
        // message below tells the two apart by the word itself.
        s.fm = parse_fm_engine(v);
        if (!s.fm) {
          fail(node, key, v == "reference" ? "this build has no reference FM emulator; \"own\" is the only choice"
                                           : shown_value(v) + " is not \"own\" or \"reference\"");
        }
      } else {
        unknown(node, key, name, {"master", "music", "effects", "mute", "buffer", "fm"});
      }
    });
  }

  void input(const toml::table& table, Settings& s) {
    each(table, "input", [&](const std::string& name, const std::string& key, const toml::node& node) {
      if (name == "pause_on_focus_loss") {
        s.pause_on_focus_loss = boolean(node, key);
      } else if (name == "dead_zone") {
        // The top is one short of the stick's full 32767, so a stick pushed all the way can still
        // get past the dead zone.
        s.dead_zone = integer(node, key, 0, 32766);
      } else if (name == "pad_mappings") {
        s.pad_mappings = text(node, key);
        // Joining paths leaves an absolute name as it is: beside /a/settings.toml, "pads.txt"
        // becomes /a/pads.txt and "/b/pads.txt" stays. The joined path is what is kept, so
        // settings saved later hold the full path. An empty name means no file and is not looked
        // up.
        if (!s.pad_mappings.empty()) {
          // A relative name is beside the settings file.
          s.pad_mappings = (std::filesystem::path(absolute_path(source_)).parent_path() / s.pad_mappings).string();
          // Read only to find out now, while the line and key are known, whether the file can be
          // read; the contents are dropped.
          std::string mappings, reason;
          if (!read_small_file(s.pad_mappings, kMaxPadMappingsBytes, mappings, reason)) {
            fail(node, key, "cannot read '" + s.pad_mappings + "': " + reason);
          }
        }
      } else {
        unknown(node, key, name, {"pause_on_focus_loss", "dead_zone", "pad_mappings"});
      }
    });
  }

  void keys(const toml::table& table, Settings& s) {
    each(table, "keys", [&](const std::string& name, const std::string& key, const toml::node& node) {
      // Here the name left of the '=' is data, not a fixed setting, so there is no list of known
      // names to suggest from. Host keys go by name only; a code is accepted just for the PC key
      // on the right.
      const auto host = key_by_name(name);
      if (!host) fail(node, key, shown_value(name) + " is not a host key (SDL's name of a key, such as \"Left Shift\")");
      if (hotkey_command(*host)) fail(node, key, shown_value(name) + " is a hotkey of the window, never passed to the program");
      s.keys.push_back({*host, pc_key(node, key)});
    });
  }

  // Reads [pad] with pad_number -1 and [pad.N] with N. The number is stored in each binding, so
  // both kinds share the one list s.pads.
  void pad(const toml::table& table, int pad_number, Settings& s) {
    const std::string section = pad_number < 0 ? "pad" : "pad." + std::to_string(pad_number);
    each(table, section, [&](const std::string& name, const std::string& key, const toml::node& node) {
      // Only [pad] itself may hold tables, so the recursion goes one level deep: a table inside
      // [pad.0] falls through and is refused as an unknown button.
      if (pad_number < 0 && node.is_table()) {
        int number = -1;
        // Exactly one digit is taken: "3" gives 3, while "8" and "03" leave -1 and fail.
        if (name.size() == 1 && name[0] >= '0' && name[0] < '0' + kMaxPads) number = name[0] - '0';
        if (number < 0) fail(node, key, "expected a pad number from 0 to " + std::to_string(kMaxPads - 1));
        pad(*node.as_table(), number, s);
        return;
      }
      const auto control = pad_control_by_name(name);
      if (!control) fail(node, key, shown_value(name) + " is not a pad button (a, b, x, y, back, start, dpup, ...)");
      if (is_axis(*control)) fail(node, key, "the left stick steers as the d-pad does: bind dpup, dpdown, dpleft, dpright");
      const auto none = node.value_exact<std::string>();
      // "none" is kept as a binding to 0 rather than left out, so a button turned off differs from
      // one the file does not mention, and it is written back as "none".
      const uint16_t pc = none && *none == "none" ? 0 : pc_key(node, key);
      s.pads.push_back({pad_number, *control, pc});
    });
  }

  void game(const toml::table& table, Settings& s) {
    each(table, "game", [&](const std::string& name, const std::string& key, const toml::node& node) {
      if (name == "again") {
        s.again = boolean(node, key);
      } else if (name == "language") {
        // Read with value_exact instead of text(), so a value that is not a string gets the same
        // message as an unknown language.
        const auto language = node.value_exact<std::string>();
        if (!language || !is_game_language(*language)) fail(node, key, "expected \"ko\" or \"en\"");
        s.language = *language;
      } else {
        unknown(node, key, name, {"again", "language"});
      }
    });
  }

  void net(const toml::table& table, Settings& s) {
    each(table, "net", [&](const std::string& name, const std::string& key, const toml::node& node) {
      if (name == "server") {
        s.net_server = text(node, key);
      } else if (name == "delay") {
        // The word is tried first because the value may be a string or a number. "auto" clears the
        // optional; a number from 0 to 1000 fills it, and 0 is a real delay, not the same as
        // "auto".
        const auto word = node.value_exact<std::string>();
        if (word && *word == "auto") s.net_delay_ms.reset();
        else if (word) fail(node, key, shown_value(*word) + " is not \"auto\" or a whole number of ms");
        else s.net_delay_ms = integer(node, key, 0, 1000);
      } else {
        unknown(node, key, name, {"server", "delay"});
      }
    });
  }

  // A reference, not a copy: the string given to the constructor must outlive the reader.
  const std::string& source_;
};

// For a line the parser rejects: "section.key" as written before its '=' (empty if none).
std::string key_on_line(const std::string& text, size_t line) {
  std::string section;
  size_t start = 0;
  for (size_t n = 1; start < text.size(); ++n) {
    const size_t end = std::min(text.find('\n', start), text.size());
    const std::string row = text.substr(start, end - start);
    // May go one past the text's size after a last line without a newline; the loop's test then
    // ends it.
    start = end + 1;
    const size_t first = row.find_first_not_of(" \t");
    const std::string trimmed = first == std::string::npos ? "" : row.substr(first);
    if (n == line) {
      const size_t equals = trimmed.find('=');
      if (equals == std::string::npos || equals == 0) return "";
      std::string key = trimmed.substr(0, equals);
      // Drops the blanks before the '='. The row starts with a character that is neither a blank
      // nor '=', so the search always finds one.
      key.erase(key.find_last_not_of(" \t") + 1);
      return section.empty() ? key : section + "." + key;
    }
    if (!trimmed.empty() && trimmed[0] == '[') {
      const size_t close = trimmed.find(']');
      if (close != std::string::npos) section = trimmed.substr(1, close - 1);
    }
  }
  return "";
}

// The index of the last character of the string opening at `open` (its quotes ' or ", one or
// three), counting the lines it passes; the text's end for one never closed. `beyond_ascii`
// is set when a character beyond ASCII follows a backslash (after any whitespace), where the
// parser looks for the whitespace it skips.
size_t string_end(std::string_view text, size_t open, size_t& line, bool& beyond_ascii) {
  const char quote = text[open];
  // Only strings in double quotes have escapes; in single quotes a backslash is an ordinary
  // character and cannot hide the closing quote.
  const bool basic = quote == '"';
  const bool multi_line = text.substr(open, 3) == std::string(3, quote);
  for (size_t i = open + (multi_line ? 3 : 1); i < text.size(); ++i) {
    if (text[i] == '\n') {
      // Stops just before the newline, so the caller meets it next, counts the line and resets its
      // state there.
      if (!multi_line) return i - 1;  // the parser reports it
      ++line;
    } else if (basic && text[i] == '\\') {
      // The whitespace after it, and the line's end in a multi-line string, are skipped.
      const size_t next = text.find_first_not_of(multi_line ? " \t\r\n" : " \t\r", i + 1);
      // For \" the next character is at i + 1, and the step below jumps onto it, so the escaped
      // quote does not close the string. With whitespace in between, i stops just before the
      // character that follows, which is then looked at like any other.
      const size_t resumed = next == std::string_view::npos ? text.size() : next;
      line += static_cast<size_t>(std::count(text.begin() + static_cast<long>(i), text.begin() + static_cast<long>(resumed), '\n'));
      if (resumed < text.size() && static_cast<unsigned char>(text[resumed]) >= 0x80) beyond_ascii = true;
      i = resumed == i + 1 ? i + 1 : resumed - 1;  // an escaped character, or the whitespace skipped
    } else if (text[i] == quote && (!multi_line || text.substr(i, 3) == std::string(3, quote))) {
      // The last of the closing quotes: """abc""" opened at 0 gives 8, and "" gives 1.
      return multi_line ? i + 2 : i;
    }
  }
  return text.size();
}

bool is_bare_key_character(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
}

// What the parser cannot be given: a key of more than kMaxKeyParts parts (it follows a dotted
// key by recursion, so a long one would overflow the stack), a table whose name does not begin
// as a key does, a character beyond ASCII outside strings and comments, which no key or value
// holds, or an array or an inline table as a value, which no setting takes (the parser takes
// for granted what these break of its grammar). Dots are counted outside strings
// and comments between the marks that end a key or a table's name; a value's own dots (1.5, a
// time's fraction) are never that many. The line and the problem, or line 0.
std::pair<size_t, std::string> unparsable_key(std::string_view text) {
  static const std::string kBeyondAscii = "a character beyond ASCII outside a string or a comment";
  // Counted from 1, so 0 is free to mean that nothing was found.
  size_t line = 1;
  int dots = 0;
  // True while only spaces and tabs have come on this line; a '[' then opens a table's name.
  bool line_start = true;
  bool value = false;  // after a key's '=' on this line
  char before = '\n';  // the last character on the line that is not a space or a tab
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A quote begins a string only where a key or a value begins, as the parser reads it.
    const bool opens_string = (c == '"' || c == '\'') && std::string_view("\n=[{,.").find(before) != std::string_view::npos;
    // Set after opens_string has used the previous character. After a string it stays the opening
    // quote, which is not among the marks above, so a quote straight after a string does not open
    // another.
    if (c != ' ' && c != '\t') before = c;
    // Tested before '=' sets `value`, so it looks only at what follows the '='. Thus "[audio]"
    // passes and "music = [1]" is refused.
    if (value && (c == '[' || c == '{')) return {line, "a value that is an array or a table (no setting takes one)"};
    if (c == '=') value = true;
    if (c == '\n') value = false;
    if (c == '[' && line_start) {
      size_t name = text.find_first_not_of(" \t", i + (text.substr(i, 2) == "[[" ? 2 : 1));
      if (name == std::string_view::npos) name = text.size();
      if (name == text.size() || (!is_bare_key_character(text[name]) && text[name] != '"' && text[name] != '\'')) {
        return {line, "expected the name of a table after '['"};
      }
    }
    // Reached only outside strings and comments, since the steps below move i past both.
    if (static_cast<unsigned char>(c) >= 0x80) return {line, kBeyondAscii};
    line_start = (line_start && (c == ' ' || c == '\t')) || c == '\n';
    if (opens_string) {
      bool beyond_ascii = false;
      i = string_end(text, i, line, beyond_ascii);
      if (beyond_ascii) return {line, kBeyondAscii};
    } else if (c == '#') {
      // Skips the comment so that its quotes, dots and brackets count for nothing. Without a
      // newline after it the text is over.
      i = text.find('\n', i);
      if (i == std::string_view::npos) break;
      --i;  // the line's end is counted next
    } else if (c == '.') {
      // A key of n parts has n - 1 dots (a.b.c has 2), so as many dots as the limit already means
      // one part too many.
      if (++dots >= kMaxKeyParts) return {line, "a key of more than " + std::to_string(kMaxKeyParts) + " parts"};
    } else if (c == '\n' || c == '=' || c == ',' || c == '[' || c == ']' || c == '{' || c == '}') {
      dots = 0;
      if (c == '\n') ++line;
    }
  }
  return {0, ""};
}

}  // namespace

std::string default_settings_path() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative or empty XDG_CONFIG_HOME is passed over and the path under HOME is used.
  if (config && config[0] == '/') return std::string(config) + "/wormpit/settings.toml";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.config/wormpit/settings.toml";
}

Settings parse_settings(const std::string& text, const std::string& source) {
  // Has to come before toml::parse, since a stack overflow in the parser could not be caught
  // below.
  if (const auto [line, problem] = unparsable_key(text); line != 0) {
    throw SettingsError(source + ":" + std::to_string(line) + ": " + problem);
  }
  try {
    const toml::table root = toml::parse(text, source);
    return SettingsReader(source).read(root);
  } catch (const toml::parse_error& e) {
    const std::string key = key_on_line(text, e.source().begin.line);
    std::string what(e.description());
    std::replace(what.begin(), what.end(), '\n', ' ');  // one line
    throw SettingsError(source + ":" + std::to_string(e.source().begin.line) + ": " + (key.empty() ? "" : key + ": ") + what);
  }
}

Settings load_settings(const std::string& path, bool must_exist) {
  std::string text, reason;
  if (!read_small_file(path, kMaxSettingsBytes, text, reason)) {
    // errno is the one left by the failed read, so no other call may come between. Only a file
    // that is not there gives the defaults; one that exists but cannot be read throws whatever
    // must_exist says.
    if (errno == ENOENT && !must_exist) return Settings{};
    throw SettingsError(path + ": cannot read the settings file: " + reason);
  }
  return parse_settings(text, path);
}

namespace {

// A TOML basic string: quotes, backslashes and control characters escaped.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    // Without the cast, bytes beyond ASCII would be negative where char is signed and be escaped
    // as control characters; as it is, UTF-8 text passes through unchanged.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", u);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string boolean_text(bool value) { return value ? "true" : "false"; }

// The inverse of what the pad reader does with "none": 0 is written as that word, any other code
// by its key's name.
std::string binding_value(uint16_t pc) { return pc == 0 ? "\"none\"" : quoted(key_name(pc)); }

// The bindings of one pad table: [pad] for every pad (-1), [pad.N] for pad N.
std::string pad_lines(const std::vector<PadBinding>& pads, int pad) {
  std::string lines;
  for (const PadBinding& b : pads) {
    if (b.pad == pad) lines += std::string(pad_control_name(b.control)) + " = " + binding_value(b.pc) + "\n";
  }
  return lines;
}

// The keys and their comments, after the file's first line.
std::string settings_body(const Settings& s) {
  // An engine never chosen is written as the one preferred here, so once the file is saved and
  // read back the choice is a fixed one.
  const FmEngine fm = s.fm.value_or(preferred_fm_engine());
  std::string keys;
  for (const KeyBinding& b : s.keys) keys += quoted(key_name(b.host)) + " = " + binding_value(b.pc) + "\n";
  // The bindings for every pad must come first: in TOML a line belongs to the last header above
  // it, so after [pad.0] they would be read as pad 0's alone. Numbered tables are written only
  // when they have lines.
  std::string pads = pad_lines(s.pads, -1);
  for (int pad = 0; pad < kMaxPads; ++pad) {
    const std::string lines = pad_lines(s.pads, pad);
    if (!lines.empty()) pads += "\n[pad." + std::to_string(pad) + "]\n" + lines;
  }
  // The values must stay in the forms the reader accepts, and free text must go through quoted(),
  // or a saved file would fail to load. An unset net_delay_ms is written as "auto".
  return "\n"
         "[video]\n"
         "# \"aspect\": the largest 4:3 picture the window holds; \"integer\": whole factors across\n"
         "# and down (5 across for 6 down is exactly 4:3), every pixel the same size.\n"
         "scale = \"" + std::string(s.integer_scale ? "integer" : "aspect") + "\"\n"
         "# Start in fullscreen (F11 switches).\n"
         "fullscreen = " + boolean_text(s.fullscreen) + "\n"
         "\n"
         "[audio]\n"
         "# Levels from 0 to 100, applied after the sound devices; 50 is half the amplitude (-6 dB).\n"
         "# All sound (F7 and F8 step it by 10):\n"
         "master = " + std::to_string(s.master) + "\n"
         "# The FM music:\n"
         "music = " + std::to_string(s.music) + "\n"
         "# The effects: the sample card, the parallel-port DAC and the PC speaker:\n"
         "effects = " + std::to_string(s.effects) + "\n"
         "# No sound at all (F6 switches).\n"
         "mute = " + boolean_text(s.mute) + "\n"
         "# Samples a buffer of the audio device at 49,716 Hz, a power of two from 64 to 16384\n"
         "# (512 is 10.3 ms of latency).\n"
         "buffer = " + std::to_string(s.buffer) + "\n"
         "# What sounds behind the FM chip: \"own\" (this project's core) or \"reference\" (the\n"
         "# FM emulator library's core, where the build has it); --fm on the command line wins\n"
         "# over it.\n"
         "fm = \"" + std::string(fm == FmEngine::own ? "own" : "reference") + "\"\n"
         "\n"
         "[input]\n"
         "# Pause while the window does not have the focus.\n"
         "pause_on_focus_loss = " + boolean_text(s.pause_on_focus_loss) + "\n"
         "# How far (of 32767) the left stick must move before it counts as a d-pad press.\n"
         "dead_zone = " + std::to_string(s.dead_zone) + "\n"
         "# A file of game-controller mappings (SDL's format) beside the built-in database; a\n"
         "# relative name is beside this file (\"\" for none).\n"
         "pad_mappings = " + quoted(s.pad_mappings) + "\n"
         "\n"
         "[keys]\n"
         "# Host key (SDL's name of its position) = the PC key the program sees (its name or set-1\n"
         "# code); every other key is itself. For example:\n"
         "# \"Keypad 8\" = \"Up\"\n"
         "# J = \"A\"\n" + keys +
         "\n"
         "[pad]\n"
         "# Pad button = PC key, for every pad; [pad.0], [pad.1], ... for one pad; \"none\" for\n"
         "# nothing. The left stick steers as the d-pad does. By default the first pad plays blue\n"
         "# (d-pad: the arrow keys), the second red (W, A, S, D), and on every pad:\n"
         "# a = \"Enter\"\n"
         "# start = \"Enter\"\n"
         "# b = \"Esc\"\n"
         "# back = \"Esc\"\n"
         "# x = \"Space\"\n" + pads +
         "\n"
         "[game]\n"
         "# When the program ends, start it again in the same window.\n"
         "again = " + boolean_text(s.again) + "\n"
         "# The language of the game's texts: \"ko\" (Korean, as the game always was) or \"en\"\n"
         "# (English, in the library's Latin font where the Korean stood).\n"
         "language = " + quoted(s.language) + "\n"
         "\n"
         "[net]\n"
         "# The server of network games (--server wins over it), as ws://HOST:PORT or wss://...\n"
         "server = " + quoted(s.net_server) + "\n"
         "# The input delay in ms (0 to 1000): each key takes effect this long after it is pressed,\n"
         "# so the other player's keys have arrived by then; \"auto\" chooses it from the round trip.\n"
         "delay = " + (s.net_delay_ms ? std::to_string(*s.net_delay_ms) : "\"auto\"") + "\n";
}

}  // namespace

std::string settings_text(const Settings& settings) {
  return "# wormpit's settings, saved from the options (F10). Every key may be left out.\n" + settings_body(settings);
}

std::string default_settings_text() {
  // Built from a default Settings, so the values shown follow the struct's defaults by themselves.
  return "# wormpit's settings. Every key may be left out; these are the defaults.\n" + settings_body(Settings{});
}

// Returns false with the reason in `error`, which is left untouched on success.
bool write_settings(const std::string& path, const Settings& settings, std::string& error) {
  const std::filesystem::path dir = std::filesystem::path(path).parent_path();
  std::error_code ec;
  // A bare file name has no parent and needs no directory. `ec` only keeps this from throwing; if
  // the directory could not be made, the write below fails and reports it.
  if (!dir.empty()) std::filesystem::create_directories(dir, ec);
  ReplacingFile out(path);
  const std::string text = settings_text(settings);
  if (out.write(text.data(), text.size()) && out.commit()) return true;
  error = path + ": cannot write the settings file: " + out.failure();
  return false;
}

bool write_default_settings(const std::string& path, std::string& error) {
  const std::filesystem::path dir = std::filesystem::path(path).parent_path();
  std::error_code ec;
  if (!dir.empty()) std::filesystem::create_directories(dir, ec);
  const std::string exists = path + ": exists; it is left as it is";
  struct stat st;
  // lstat does not follow links, so even a symbolic link that leads nowhere counts as existing.
  if (::lstat(path.c_str(), &st) == 0) {
    error = exists;
    return false;
  }
  ReplacingFile out(path);
  const std::string text = default_settings_text();
  // Never over a file that exists, however it came there.
  if (out.write(text.data(), text.size()) && out.commit_new()) return true;
  // A file made between the lstat and the commit shows up as EEXIST and gets the same message as
  // one found earlier.
  error = errno == EEXIST ? exists : path + ": cannot write the settings file: " + out.failure();
  return false;
}

}  // namespace pc
