/*
 * Adds the network options to a set and plays the game with a netplay::NetGame attached. The
 * setters fill NetworkOptions, play_over_network turns that into a NetConfig, and once started the
 * NetGame supplies the seed and receives a hash of the tick records while game::RunGame runs.
 */
#include "app/wormpit/network.h"

#include <algorithm>
#include <cstdio>

#include "game/game.h"
#include "game/trace.h"
#include "wormpit/netplay/net_game.h"

namespace wormpit_app {

namespace {

// The game's data files, all of which both players must have alike.
const std::vector<std::string> kDataFiles = {"ru.map",   "ru.kol",   "rubase.kol", "ru.pal",    "ting.voc",    "ouk.voc",
                                             "yeah.voc", "laugh.voc", "coin.voc",  "gunis.ims", "standard.bnk"};

}  // namespace

void add_network_options(pc::OptionSet& set, NetworkOptions& options) {
  const struct {
    const char* name;
    net::Role role;
  } roles[] = {{"--host", net::Role::Host}, {"--join", net::Role::Join}, {"--watch", net::Role::Watch}};
  for (const auto& r : roles) {
    // name and role are copied because roles is gone when the setter runs; options is held by
    // reference and must outlive the set.
    set.own.push_back({r.name, true, [&options, name = std::string(r.name), role = r.role](const std::string& value) {
                         // Repeating the same option throws too: after --host A, a second --host B
                         // is refused.
                         if (options.role) throw pc::UsageError(name + ": one of --host, --join and --watch at a time");
                         options.role = role;
                         options.room = value;
                       }});
  }
  set.own.push_back({"--server", true, [&options](const std::string& value) { options.server = value; }});
}

std::string network_options_help() {
  return "  --host ROOM         open the room ROOM on the server and play blue\n"
         "  --join ROOM         come into the room ROOM and play red\n"
         "  --watch ROOM        watch the game of room ROOM\n"
         "  --server URL        the server of network games (ws://HOST:PORT or wss://...)\n";
}

int play_over_network(pc::Session& session, const NetworkOptions& network, game::GameOptions& options) {
  netplay::NetConfig config;
  config.role = *network.role;
  config.room = network.room;
  // An empty --server counts as not given and falls back to the settings.
  config.server = network.server.empty() ? session.settings().net_server : network.server;
  if (config.server.empty()) throw pc::UsageError("a network game needs --server URL (or [net] server in the settings)");
  config.delay_ms = session.settings().net_delay_ms;
  config.version = WORMPIT_VERSION;
  config.data_digest = netplay::data_files_digest(kDataFiles);
  config.seed = options.seed;

  netplay::NetGame net(session, config);
  std::string error;
  if (!net.start(error)) {
    std::fprintf(stderr, "wormpit: %s\n", error.c_str());
    return 1;
  }
  // Must come before RunGame, which gets its seed through options.
  options.seed = net.seed();
  // The callback holds net by reference, so both ways out below clear it before net is destroyed.
  game::WatchTicks([&net](int32_t tick, const std::string& record) { net.tick(tick, net::fnv1a(record)); });
  int status = 0;
  try {
    status = game::RunGame(session, options);
  } catch (...) {
    game::WatchTicks({});
    net.finish();
    throw;
  }
  game::WatchTicks({});
  net.finish();
  std::fprintf(stderr, "wormpit: the network game: input delay %d ms, %.2f s waited for the other end\n",
               net.delay_ms(), net.stalled_seconds());
  // Either side's failure shows: a game status of 0 with a net status of 1 exits with 1.
  return std::max(status, net.status());
}

}  // namespace wormpit_app
