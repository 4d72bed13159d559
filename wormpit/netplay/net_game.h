// A network game on this machine: the connection to the server, the agreement before play,
// and the lockstep as the session's input gate. Every end, player or watcher, plays the same
// stream of both players' keys; each checks every tick's state against the other player's.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "wormpit/net/protocol.h"
#include "wormpit/netplay/link.h"
#include "wormpit/netplay/lockstep.h"
#include "wormpit/runtime/session.h"

namespace netplay {

struct NetConfig {
  net::Role role = net::Role::Host;
  std::string room;
  std::string server;               // ws:// or wss:// URL
  std::optional<int> delay_ms;      // none: chosen from the measured round trip
  std::string version;              // the program's
  uint64_t data_digest = 0;         // of the data files
  std::optional<uint32_t> seed;     // the host's --seed
};

// The input delay for a round trip of `round_trip_ms` between the two players through the
// server: one way there, a margin for jitter, the horizons' spacing and kPaceMarginMs.
int auto_delay_ms(int round_trip_ms);

// The horizon goes out when it moved this many emulated milliseconds (about once a refresh of
// the game's 70 Hz display, the pace it reads the keys at), and while waiting at least every
// kKeepAliveMs of wall time, so a silent peer is a gone peer.
inline constexpr int64_t kHorizonEveryMs = 14;
// What a window's pace adds to the time a horizon takes: its emulated time moves in steps of
// a few ms, so a horizon is sent a little later than the spacing alone says.
inline constexpr int kPaceMarginMs = 8;
inline constexpr int kKeepAliveMs = 500;
// A player heard from for this long is gone.
inline constexpr int kPeerSilentMs = 5000;

// The digest of a program's data files (by their names, in order, as the program opens them):
// both players must have the same.
uint64_t data_files_digest(const std::vector<std::string>& names);

class NetGame : public pc::InputGate {
 public:
  NetGame(pc::Session& session, NetConfig config);
  ~NetGame() override;

  // Connects, meets the other player, compares versions and data and agrees on the seed and
  // the time of day (set on the session), all before anything runs. False with `error` (one
  // line) when the game cannot begin: the program exits with status 1.
  bool start(std::string& error);
  uint32_t seed() const { return seed_; }
  int delay_ms() const { return lockstep_ ? static_cast<int>(lockstep_->delay_ms()) : 0; }

  // After each of the game's ticks: the digest of its state, sent and compared.
  void tick(int64_t tick, uint64_t digest);
  // The program ends: the others hear why, the connection closes.
  void finish();
  // 0, or 1 once the game went out of step.
  int status() const { return status_; }
  // Wall time spent waiting at the limit.
  double stalled_seconds() const { return stalled_.count(); }

  // pc::InputGate
  void local_key(int64_t ms, uint16_t code, bool down) override;
  void poll(int64_t now_ms) override;
  int64_t limit_ms() override;
  void wait(int timeout_ms) override;

 private:
  using Clock = std::chrono::steady_clock;
  bool handshake(std::string& error);
  bool agree(const net::Message& theirs, std::string& error);
  void receive(const std::vector<std::string>& texts);
  void handle(const net::Message& m);
  void remote_digest(net::Player player, int64_t tick, uint64_t digest);
  // Ends this end's game with `why` (printed, shown, and with `tell` sent to the others).
  void end_game(const std::string& why, int status, bool tell);
  void send(const net::Message& m);
  // A horizon, with the digest of the last tick played if it has not gone yet.
  void send_horizon(net::Message horizon);
  void delay_from(int own_round_trip, int their_round_trip);
  // Waits for the next message before the game (serving the window meanwhile); false on a
  // closed connection, a quit or `timeout_ms` (-1: none).
  std::optional<net::Message> next_before_play(int timeout_ms, std::string& error);

  pc::Session& session_;
  NetConfig config_;
  Link link_;
  std::optional<net::Player> local_;
  std::optional<Lockstep> lockstep_;
  uint32_t seed_ = 0;
  int status_ = 0;
  bool ended_ = false;
  int64_t now_ms_ = 0;
  std::vector<net::Message> pending_;     // come before the game could take them
  std::optional<std::string> peer_end_;   // the other ended (why): play up to its horizon
  double tokens_ = 0;
  Clock::time_point tokens_at_, last_sent_, last_heard_, last_horizon_, last_note_;
  std::chrono::duration<double> stalled_{0};
  uint64_t left_out_ = 0;  // messages of the other's refused by the lockstep
  std::optional<net::Message> unsent_digest_;  // the last tick's, for the next horizon
};

}  // namespace netplay
