// wormpit-tool: the library's formats to and from the ones everyone else uses.
#include <cstdio>
#include <string>
#include <vector>

#include "app/tool/demo.h"
#include "app/tool/ims_command.h"
#include "app/tool/pcx_commands.h"
#include "app/tool/sprite_commands.h"
#include "app/tool/text_commands.h"
#include "wormpit/pc/files.h"
#include "wormpit/runtime/output_line.h"
#include "wormpit/runtime/program.h"

namespace {

const char kUsage[] =
    "usage: wormpit-tool <command> ...\n"
    "       wormpit-tool --help | --version | <command> --help\n"
    "  demo [--headless] [--keys FILE] [--screenshot FILE.png] [--time-limit MS]\n"
    "       the platform's smoke test: colours, held keys, the mouse; Esc ends it\n"
    "  kol2png FILE.kol FRAME OUT.png [--pal FILE.pal]\n"
    "       one frame of a sprite file as an RGBA picture, colour 0 transparent\n"
    "  png2kol OUT.kol IN.png [IN.png ...] --pal FILE.pal\n"
    "       pictures as the frames of a sprite file, in the palette's colours\n"
    "  ims FILE.ims [--bank FILE.bnk] [--seconds S] [--wav OUT.wav] [--dro OUT.dro] [--lyrics]\n"
    "       a score with its bank, live or captured to WAV and DOSBox Raw OPL; --lyrics\n"
    "       follows the score's lyrics file\n"
    "  fmcompare FILE.ims [--bank FILE.bnk] [--seconds S]\n"
    "       our FM core against the reference emulator on a score's register writes\n"
    "  pcx2png IN.pcx OUT.png\n"
    "       a 256-colour PCX image with its palette as an RGB picture\n"
    "  png2pcx IN.png OUT.pcx [--pal FILE.pal]\n"
    "       a picture of up to 320 x 200 as a PCX file in the palette's colours (without\n"
    "       --pal, the picture's own, at most 256); transparency is ignored\n"
    "  text STRING OUT.png [--effect F] [--color C] [--pal FILE.pal]\n"
    "       draws UTF-8 Korean and ASCII text with the library's fonts into a PNG\n"
    "  font OUT_HANGUL.fnt OUT_LATIN.fnt\n"
    "       writes the built-in fonts as font files\n"
    "An option's value follows as the next argument or after '=' (--pal=ru.pal).\n";

}  // namespace

// Splits the words, answers help and version requests, and passes the rest to the command named
// first. That command's result becomes the exit status; 2 stands for a command line that can't be
// used.
int main(int argc, char** argv) {
  pc::report_file_size_limit_as_error();
  pc::watch_standard_output();
  std::vector<std::string> words;
  try {
    // The options listed here are those that take no value.
    words = pc::split_option_values(argc, argv, {"--help", "--version", "--headless", "--lyrics"});
  } catch (const pc::UsageError& e) {
    std::fprintf(stderr, "wormpit-tool: %s\n%s", e.what(), kUsage);
    return 2;
  }
  // The first word is the program's own name, so fewer than two means no command was given. Usage
  // printed for a mistake goes to standard error with status 2, while usage asked for goes to
  // standard output with status 0.
  if (words.size() < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string command = words[1];
  if (command == "--help" || command == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command == "--version") {
    std::puts(pc::version_line("wormpit-tool").c_str());
    return 0;
  }
  // Every command answers --version as the tool does.
  for (size_t i = 2; i < words.size(); ++i) {
    // This runs before the command is looked up, so even an unknown command followed by --version
    // prints the version.
    if (words[i] == "--version") {
      std::puts(pc::version_line("wormpit-tool").c_str());
      return 0;
    }
  }
  // The command's own arguments follow its name, which stands in for the program's name.
  std::string name = "wormpit-tool " + command;
  // The pointers lead into `name` and `words`, which must stay alive and unchanged until the
  // command returns. "wormpit-tool ims a.ims --seconds 5" becomes "wormpit-tool ims", "a.ims",
  // "--seconds" and "5", with a count of 4. No null pointer ends the list, so a command has to go
  // by the count.
  std::vector<char*> args{name.data()};
  for (size_t i = 2; i < words.size(); ++i) args.push_back(words[i].data());
  const int count = static_cast<int>(args.size());
  // The demo differs from the other commands: run_program() gets the platform options and calls
  // run_demo with a session, while the others receive the plain arguments and parse them
  // themselves.
  if (command == "demo") {
    const std::string usage = std::string("usage: wormpit-tool demo [options]\n") + pc::platform_options_help() +
                              pc::option_values_help();
    pc::OptionSet options;
    options.program_name = name;
    return pc::run_program(count, args.data(), usage, options, tool::run_demo);
  }
  if (command == "ims") return tool::run_ims(count, args.data());
  if (command == "fmcompare") return tool::run_fmcompare(count, args.data());
  if (command == "kol2png") return tool::run_kol2png(count, args.data());
  if (command == "png2kol") return tool::run_png2kol(count, args.data());
  if (command == "pcx2png") return tool::run_pcx2png(count, args.data());
  if (command == "png2pcx") return tool::run_png2pcx(count, args.data());
  if (command == "text") return tool::run_text(count, args.data());
  if (command == "font") return tool::run_font(count, args.data());
  // Reached only when no name above matched, so a new command needs its own test before this point
  // as well as an entry in kUsage.
  std::fprintf(stderr, "wormpit-tool: unknown command '%s'\n%s", command.c_str(), kUsage);
  return 2;
}
