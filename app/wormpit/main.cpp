// wormpit: the game.
#include <string>

#include "app/wormpit/network.h"
#include "game/game.h"
#include "game/options.h"
#include "wormpit/runtime/output_line.h"
#include "wormpit/runtime/program.h"

// Collects the game's and the network's options into one set, then has pc::run_program call back
// with a session. The callback plays in a room when a role was chosen, else locally.
int main(int argc, char** argv) {
  pc::watch_standard_output();
  const std::string usage = std::string("usage: wormpit [options]\n") + pc::platform_options_help() +
                            game::game_options_help() + wormpit_app::network_options_help() +
                            pc::option_values_help() + pc::window_keys_help() +
                            pc::overlay_keys_help();
  game::GameOptions options;
  wormpit_app::NetworkOptions network;
  pc::OptionSet set = game::game_option_set(options);
  // The setters added here keep a reference to network, so it must outlive set.
  wormpit_app::add_network_options(set, network);
  return pc::run_program(argc, argv, usage, set, [&](pc::Session& session) {
    // --server alone leaves role empty, so the game stays local.
    if (network.role) return wormpit_app::play_over_network(session, network, options);
    return game::RunGame(session, options);
  });
}
