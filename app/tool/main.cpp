// wormpit-tool: the library's formats to and from the ones everyone else uses.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/tool/demo.h"
#include "platform/program.h"

namespace {

const char kUsage[] =
    "usage: wormpit-tool <command> ...\n"
    "  demo [--headless] [--keys FILE] [--screenshot FILE.png] [--time-limit MS]\n"
    "       the platform's smoke test: colours, held keys, the mouse; Esc ends it\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  const std::string command = argv[1];
  // The command's own arguments follow its name, which stands in for the program's name.
  std::string name = "wormpit-tool " + command;
  std::vector<char*> args(argv + 1, argv + argc);
  args[0] = name.data();
  const int count = static_cast<int>(args.size());
  if (command == "demo") {
    const std::string usage = std::string("usage: wormpit-tool demo [options]\n") + pc::platform_options_help();
    return pc::run_program(count, args.data(), usage, {}, tool::run_demo);
  }
  std::fprintf(stderr, "wormpit-tool: unknown command '%s'\n%s", command.c_str(), kUsage);
  return 2;
}
