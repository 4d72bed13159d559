#include "wormpit/runtime/program.h"

#include <cstdio>
#include <exception>

#include "wormpit/pc/files.h"
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace pc {

namespace {

int run(int argc, char** argv, const std::string& usage, const OptionSet& set,
        const std::function<int(Session&)>& body) {
  const char* name = argc > 0 ? argv[0] : "wormpit";
  report_file_size_limit_as_error();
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
  try {
    Session session(options);
    int status = 0;
    try {
      status = body(session);
    } catch (const QuitRequest&) {
      status = 0;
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
