// The command line every program of the engine takes, and the options a program adds to it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "wormpit/pc/sound/fm_synthesizer.h"

namespace pc {

// A bad command line: the message names what is wrong; the program exits with status 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline constexpr int64_t kDefaultHeadlessLimitMs = 10 * 60 * 1000;

struct Options {
  std::string data_dir;
  bool headless = false;
  std::string keys_file;
  std::string record_file;  // every input the program saw, as a script
  std::string replay_file;  // a record played back; live input is ignored
  std::string screenshot_file;
  std::string wav_file;
  int64_t time_limit_ms = -1;  // -1: none in a window, kDefaultHeadlessLimitMs headless
  bool help = false;
  bool version = false;
  std::optional<FmEngine> fm;  // --fm own|reference: what sounds behind the FM chip
  std::string config_file;   // --config: the settings file instead of the default one
  bool write_config = false;  // --write-config: write the default settings and end
  bool again = false;         // --again: start the program again when it ends
  bool replay_pauses = false;  // --replay-pauses: a replay sits through the record's pauses
  std::string language = "ko";  // the program's texts, from the settings file ([game] language)
  std::vector<std::string> arguments;  // what is not an option, in order
  std::string program_name = "wormpit";  // names the window
  std::string command_name = "wormpit";  // begins every message: the command's name, no directory
  int note_row = 0;  // the picture row the host's notes start at, clear of the program's status lines
  // The files a data directory must hold (see data_dir.h; --data is refused without them), and
  // the installed data directory relative to the executable's; none: the current directory.
  std::vector<std::string> data_files;
  std::string installed_data;
};

// An option of a program's own, beside the platform's: `apply` gets its value (empty for an
// option without one) and throws UsageError when the value is bad.
struct ProgramOption {
  std::string name;  // with its dashes: "--seed"
  bool takes_value = false;
  std::function<void(const std::string& value)> apply;
};

// Which options a program takes beyond the platform's.
struct OptionSet {
  bool arguments = false;  // plain arguments allowed
  std::vector<ProgramOption> own;
  std::string program_name = "wormpit";  // names the window
  int note_row = 0;                       // as in Options
  std::vector<std::string> data_files;    // as in Options
  std::string installed_data;
};

// Parses the command line. Paths become absolute against the starting directory.
// Throws UsageError.
Options parse_options(int argc, char** argv, const OptionSet& set);
// The arguments with each "--name=value" split into "--name" and "value", so a parser sees
// both forms alike. `flags` are the options that take no value: "--flag=x" throws UsageError.
std::vector<std::string> split_option_values(int argc, char** argv, const std::vector<std::string>& flags);
// What a program's messages begin with: the name it was started by, without its directory.
std::string command_name(const char* argv0);
// The version of the programs, as "NAME VERSION".
std::string version_line(const std::string& program);
// The help text of the platform options, and the line that says how values are given.
std::string platform_options_help();
std::string option_values_help();
// The window's own hotkeys, for the end of a program's help.
std::string window_keys_help();
// The keys of the host's help and options pages, for a program that has them (see overlay.h).
std::string overlay_keys_help();
// Helpers for a program's own options: a whole number from lo to hi, and a path made absolute
// against the starting directory. Both throw UsageError naming the option.
int64_t parse_integer(const std::string& option, const std::string& value, int64_t lo, int64_t hi);
std::string absolute_path(const std::string& path);

}  // namespace pc
