#include "wormpit/runtime/program.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>

#include "wormpit/pc/files.h"
#include "wormpit/runtime/settings.h"
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace pc {

namespace {

int run(int argc, char** argv, const std::string& usage, const OptionSet& set,
        const std::function<int(Session&)>& body) {
  const std::string program = argc > 0 ? command_name(argv[0]) : "wormpit";
  const char* name = program.c_str();
  report_file_size_limit_as_error();
  // A capture whose reader went away fails its writes with EPIPE and is reported as any
  // failed capture, while the others are finished; the signal would end the program silently.
  std::signal(SIGPIPE, SIG_IGN);
  Options options;
  try {
    options = parse_options(argc, argv, set);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "%s: %s; try '%s --help'\n", name, e.what(), name);
    return 2;
  }
  if (options.help) {
    std::fputs(usage.c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::puts(version_line(program).c_str());
    return 0;
  }
  const std::string settings_path = options.config_file.empty() ? default_settings_path() : options.config_file;
  if (options.write_config) {
    std::string error;
    if (!write_default_settings(settings_path, error)) {
      std::fprintf(stderr, "%s: %s\n", name, error.c_str());
      return 1;
    }
    std::printf("%s: wrote the default settings to %s\n", name, settings_path.c_str());
    return 0;
  }
  try {
    const Settings settings = load_settings(settings_path, !options.config_file.empty());
    options.language = settings.language;
    Session session(options, settings);
    // A record made with --again says so, and its replay starts again as the run did.
    const bool again = options.again || settings.again || session.script_value("again");
    if (again) session.note_in_record("again", "on (the program started again each time it ended)");
    int status = 0;
    for (;;) {
      try {
        status = body(session);
      } catch (const QuitRequest&) {
        status = 0;
        break;
      }
      // Ended by itself (not by a closed window or the time limit): as typed again at the prompt.
      if (status != 0 || !again || session.quit_requested() || session.left()) break;
      session.restart();
    }
    std::string error;
    if (!session.finish_record(error)) {
      std::fprintf(stderr, "%s: %s\n", name, error.c_str());
      status = 1;
    }
    // A capture that was asked for and not written is a failure, whatever the program did.
    if (!session.finish() && status == 0) status = 1;
    return status;
  } catch (const UsageError& e) {
    std::fprintf(stderr, "%s: %s\n", name, e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", name, e.what());
    return 1;
  }
}

}  // namespace

int run_program(int argc, char** argv, const std::string& usage, const OptionSet& set,
                const std::function<int(Session&)>& body) {
  const int status = run(argc, argv, usage, set, body);
#ifdef __EMSCRIPTEN__
  // In a page, main returned to the browser at the program's first wait: the end of the program
  // is told to the page here.
  emscripten_force_exit(status);
#endif
  return status;
}

}  // namespace pc
