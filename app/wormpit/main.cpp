// wormpit: the game.
#include <string>

#include "game/game.h"
#include "platform/program.h"

int main(int argc, char** argv) {
  const std::string usage =
      std::string("usage: wormpit [options]\n") + pc::platform_options_help() +
      "  --seed N            set the random generator's state to N (0 to 4294967295)\n"
      "  --trace FILE        write one JSON line per play-loop tick\n";
  return pc::run_program(argc, argv, usage, pc::OptionSet{true, false}, game::RunGame);
}
