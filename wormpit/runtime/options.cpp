/*
 * Turns the command line into an Options value and holds the help texts that describe it.
 * parse_options first brings "--name=value" and "--name value" to one form, then looks each
 * argument up in the platform's table and next in the program's own, and runs the `apply` of the
 * option found, which writes the result. Rules that span several options are checked after the
 * loop, so the order of the arguments does not matter to them. Bad input leaves by a UsageError.
 */
#include "wormpit/runtime/options.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "wormpit/pc/files.h"
#include "wormpit/pc/pc.h"
#include "wormpit/runtime/script.h"

namespace pc {

int64_t parse_integer(const std::string& option, const std::string& value, int64_t lo, int64_t hi) {
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so a value left by an earlier
  // call would reject a good number.
  errno = 0;
  const long long v = std::strtoll(value.c_str(), &end, 10);
  // An empty text needs its own test, since strtoll stops at once on its ending zero and returns
  // 0. "12x" fails because `end` stops at the x.
  if (value.empty() || errno != 0 || *end != '\0' || v < lo || v > hi) {
    throw UsageError(option + ": " + shown_value(value) + " is not a number from " + std::to_string(lo) + " to " +
                     std::to_string(hi));
  }
  return v;
}

std::string absolute_path(const std::string& path) {
  // An empty path stays empty, so "--data=" leaves data_dir as if the option had not been given.
  // Nothing is normalized: "../a" started in /work becomes "/work/../a".
  if (path.empty() || path[0] == '/') return path;
  return current_dir() + "/" + path;
}

// Written by hand beside the table in platform_options: an option added or changed there has to be
// changed here too. The headless limit and the default synthesizer are filled in when the text is
// built.
std::string platform_options_help() {
  return "  --data DIR          read the data files from DIR (default: the current directory)\n"
         "  --headless          no window and no audio device; emulated time runs as fast as it can\n"
         "  --keys FILE         scripted input: lines '<ms> down|up <code>' (set-1 make code, or e0:<code>)\n"
         "                      '<ms> mouse <x> <y> <buttons>', '<ms> pad <n> <button|axis> <value>',\n"
         "                      '<ms> pause', '<ms> resume', '<ms> end'; '#' starts a comment\n"
         "  --record FILE       write every key and mouse event the program saw to FILE (a keys file\n"
         "                      with the time of day and the seed in its header)\n"
         "  --replay FILE       play a record back; live keys and the mouse are ignored, except Esc,\n"
         "                      which ends it; in a window F9 switches between 4x and normal speed\n"
         "  --replay-pauses     a replay sits through the record's pauses (passed over by default)\n"
         "  --screenshot FILE   write the last picture shown as a PNG when the program ends\n"
         "  --wav FILE          write everything the sound devices played (16-bit mono, 49,716 Hz)\n"
         "  --time-limit MS     end the program after MS milliseconds (headless default: " +
         std::to_string(kDefaultHeadlessLimitMs) +
         ",\n"
         "                      or a record's end line)\n"
         "  --fm own|reference  the FM chip's synthesizer: our own core or the reference emulator\n"
         "                      (default: " +
         std::string(preferred_fm_engine() == FmEngine::own ? "own" : "reference") +
         ")\n"
         "  --config FILE       read the settings from FILE (default:\n"
         "                      $XDG_CONFIG_HOME/wormpit/settings.toml, ~/.config/wormpit/settings.toml)\n"
         "  --write-config      write the default settings, with a comment per key, to that file\n"
         "                      (never over an existing one) and end\n"
         "  --again             when the program ends, start it again in the same window\n"
         "  --help              show this help\n"
         "  --version           show the version\n";
}

std::string window_keys_help() {
  return "In a window: F5 or Pause pauses, F6 switches the sound off and on, F7 and F8 step the\n"
         "volume, F11 or Alt+Enter switches fullscreen, F12 saves a screenshot (none reaches the\n"
         "program).\n";
}

std::string overlay_keys_help() {
  return "F1 shows the help (the keys as bound, the window's keys, what the screens say) and F10\n"
         "the options (levels, picture, key and pad bindings, saved to the settings file), over\n"
         "the picture, the program paused meanwhile.\n";
}

std::string option_values_help() {
  return "An option's value follows as the next argument or after '=' (--time-limit=1000).\n";
}

std::vector<std::string> split_option_values(int argc, char** argv, const std::vector<std::string>& flags) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    const size_t equals = a.find('=');
    // Kept whole are the program's name, whatever does not start with "--", and "--=x", whose '='
    // at index 2 leaves no name. The split is at the first '=', so "--data=a=b" gives "--data" and
    // "a=b", and "--data=" gives an empty value.
    if (i == 0 || a.rfind("--", 0) != 0 || equals == std::string::npos || equals < 3) {
      args.push_back(a);
      continue;
    }
    const std::string name = a.substr(0, equals);
    for (const std::string& flag : flags) {
      // Without this the split would leave the x of "--headless=x" behind as an argument of its
      // own.
      if (flag == name) throw UsageError(name + " takes no value");
    }
    args.push_back(name);
    args.push_back(a.substr(equals + 1));
  }
  return args;
}

std::string version_line(const std::string& program) { return program + " " + WORMPIT_VERSION; }

namespace {
FmEngine parse_fm_option(const std::string& value) {
  if (const std::optional<FmEngine> engine = parse_fm_engine(value)) return *engine;
  throw UsageError(fm_engine_error(value));
}

// The options every program takes, each writing into `o`.
std::vector<ProgramOption> platform_options(Options& o) {
  const auto flag = [](bool& field) { return [&field](const std::string&) { field = true; }; };
  const auto path = [](std::string& field) { return [&field](const std::string& v) { field = absolute_path(v); }; };
  return {
      {"--help", false, flag(o.help)},
      {"-h", false, flag(o.help)},
      {"--version", false, flag(o.version)},
      {"--headless", false, flag(o.headless)},
      {"--data", true, path(o.data_dir)},
      {"--keys", true, path(o.keys_file)},
      {"--record", true, path(o.record_file)},
      {"--replay", true, path(o.replay_file)},
      {"--screenshot", true, path(o.screenshot_file)},
      {"--wav", true, path(o.wav_file)},
      {"--fm", true, [&o](const std::string& v) { o.fm = parse_fm_option(v); }},
      {"--config", true, path(o.config_file)},
      {"--write-config", false, flag(o.write_config)},
      {"--again", false, flag(o.again)},
      {"--replay-pauses", false, flag(o.replay_pauses)},
      {"--time-limit", true,
       [&o](const std::string& v) { o.time_limit_ms = parse_integer("--time-limit", v, 0, kLatestMs); }},
  };
}

// Names must match in full; abbreviations are not tried. The pointer leads into `options` and
// lasts as long as that vector is unchanged.
const ProgramOption* find_option(const std::vector<ProgramOption>& options, const std::string& name) {
  for (const ProgramOption& option : options) {
    if (option.name == name) return &option;
  }
  return nullptr;
}
}  // namespace

std::string command_name(const char* argv0) { return std::filesystem::path(argv0).filename().string(); }

// Parsing does not stop at --help or --version: a bad argument beside them still throws, and the
// caller acts on the flags afterwards.
Options parse_options(int argc, char** argv, const OptionSet& set) {
  Options o;
  o.program_name = set.program_name;
  o.note_row = set.note_row;
  if (argc > 0) o.command_name = command_name(argv[0]);
  o.data_files = set.data_files;
  o.installed_data = set.installed_data;
  const std::vector<ProgramOption> platform = platform_options(o);
  // Options without a value are gathered from both tables, so a program's own flag refuses "=x"
  // just as the platform's do.
  std::vector<std::string> flags;
  for (const std::vector<ProgramOption>* options : {&platform, &set.own}) {
    for (const ProgramOption& option : *options) {
      if (!option.takes_value) flags.push_back(option.name);
    }
  }
  const std::vector<std::string> args = split_option_values(argc, argv, flags);
  const int count = static_cast<int>(args.size());
  // Moves the loop's own index on, so the value is not parsed again as an option. It takes
  // whatever comes next: "--data --headless" makes "--headless" the directory's name.
  auto value_of = [&](int& i, const std::string& option) -> std::string {
    if (i + 1 >= count) throw UsageError(option + " needs a value");
    return args[static_cast<size_t>(++i)];
  };
  for (int i = 1; i < count; ++i) {
    const std::string& a = args[static_cast<size_t>(i)];
    // The platform's table is asked first, so a program's own option of the same name would never
    // be reached.
    const ProgramOption* option = find_option(platform, a);
    if (!option) option = find_option(set.own, a);
    if (option) {
      // Each occurrence is applied in turn, so of two --wav options the later file wins.
      option->apply(option->takes_value ? value_of(i, a) : std::string());
    } else if (a.size() > 1 && a[0] == '-') {
      throw UsageError("unknown option " + shown_value(a));
    } else if (set.arguments) {
      // A lone "-" arrives here too, as the test above wants more than one character; "--" alone
      // is an unknown option.
      o.arguments.push_back(a);
    } else {
      throw UsageError("unexpected argument " + shown_value(a));
    }
  }
  if (!o.keys_file.empty() && !o.replay_file.empty()) {
    throw UsageError("--keys and --replay cannot be given together (a record is a keys file: give one of them)");
  }
  // Checks only that the directory exists; the files listed in data_files are not looked for here.
  if (!o.data_dir.empty()) {
    struct stat st;
    if (::stat(o.data_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      throw UsageError("--data: '" + o.data_dir + "' is not a directory");
    }
  }
  return o;
}

}  // namespace pc
