#include "wormpit/runtime/program.h"

#include <cstdio>
#include <exception>

#include "wormpit/runtime/settings.h"

namespace pc {

int run_program(int argc, char** argv, const std::string& usage, const OptionSet& set,
                const std::function<int(Session&)>& body) {
  const char* name = argc > 0 ? argv[0] : "wormpit";
  Options options;
  try {
    options = parse_options(argc, argv, set);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "%s: %s\n%s", name, e.what(), usage.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(usage.c_str(), stdout);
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
    const bool again = options.again || settings.again;
    Session session(options, settings);
    for (;;) {
      int status = 0;
      try {
        status = body(session);
      } catch (const QuitRequest&) {
        return 0;
      }
      // Ended by itself (not by a closed window or the time limit): as typed again at the prompt.
      if (status != 0 || !again || session.quit_requested()) return status;
      session.restart();
    }
  } catch (const UsageError& e) {
    std::fprintf(stderr, "%s: %s\n", name, e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", name, e.what());
    return 1;
  }
}

}  // namespace pc
