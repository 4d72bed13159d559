// The game played over the network: --host, --join or --watch a room of a server.
#pragma once

#include <optional>
#include <string>

#include "game/options.h"
#include "wormpit/net/protocol.h"
#include "wormpit/runtime/options.h"
#include "wormpit/runtime/session.h"

namespace wormpit_app {

struct NetworkOptions {
  std::optional<net::Role> role;
  std::string room;
  std::string server;  // --server; else the settings' [net] server
};

// The options --host, --join, --watch and --server, added to `set`.
void add_network_options(pc::OptionSet& set, NetworkOptions& options);
std::string network_options_help();

// Meets the others through the server, then plays the game in lockstep with them; the exit
// status (1 when the game could not begin or went out of step).
int play_over_network(pc::Session& session, const NetworkOptions& network, game::GameOptions& options);

}  // namespace wormpit_app
