// wormpit: the game.
#include <string>

#include "game/game.h"
#include "game/options.h"
#include "wormpit/runtime/output_line.h"
#include "wormpit/runtime/program.h"

int main(int argc, char** argv) {
  pc::watch_standard_output();
  const std::string usage = std::string("usage: wormpit [options]\n") + pc::platform_options_help() +
                            game::game_options_help() + pc::option_values_help() + pc::window_keys_help();
  game::GameOptions options;
  // The lambda holds options by reference, so RunGame gets the values present when the callback
  // runs, not those at this call; as a local of main, options outlives it.
  return pc::run_program(argc, argv, usage, game::game_option_set(options),
                         [&options](pc::Session& session) { return game::RunGame(session, options); });
}
