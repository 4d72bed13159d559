// The lockstep of a network game, without any I/O: each player's keys take effect at the
// emulated millisecond they were pressed plus the input delay, both ends play the one stream
// of both players' keys, and emulated time may run only up to the horizon every player has
// confirmed. The same stream, in the same order, at every end: what makes both games (and a
// watcher's) the same game, and what each end's record holds.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "wormpit/net/protocol.h"

namespace netplay {

// A key of the stream: a PC key (set-1 make code, net::kExtendedKey for an E0 key) going down
// or up at an emulated millisecond, by a player.
struct StreamKey {
  int64_t ms = 0;
  net::Player player = net::Player::Blue;
  uint16_t code = 0;
  bool down = false;
};

// The keys of each player's worm, as the game reads them: up, down, left, right.
inline constexpr uint16_t kBlueWormKeys[4] = {72, 80, 75, 77};
inline constexpr uint16_t kRedWormKeys[4] = {17, 31, 30, 32};

// The key a player's own machine gives for `code`: either set of steering keys (the arrows or
// W A S D, which pad 0 gives too) steers the player's own worm; blue, who drives the menus,
// keeps every other key; red's other keys reach nobody (nothing).
std::optional<uint16_t> own_key(net::Player player, uint16_t code);
// Whether a key may come from `player` at all: what own_key can give.
bool key_of(net::Player player, uint16_t code);

class Lockstep {
 public:
  // `local`: the player of this machine; none for a watcher. `delay_ms`: the input delay.
  Lockstep(std::optional<net::Player> local, int64_t delay_ms);

  // A key of the local player's at emulated millisecond `now_ms`: mapped to its own worm and
  // put in the stream at now_ms plus the delay. The message to send, or nothing for a key the
  // player does not have.
  std::optional<net::Message> local_key(int64_t now_ms, uint16_t code, bool down);
  // The local horizon at `now_ms`: every later key of ours comes at or after now_ms plus the
  // delay. A message when it moved at least `every_ms` since the last one sent (or `force`).
  std::optional<net::Message> local_horizon(int64_t now_ms, int64_t every_ms, bool force = false);

  // A message from the server about another player's keys. False (the message left out) when
  // it is not the other player's to send, puts a key before that player's horizon or gives a
  // key that player does not have; `fault` says which.
  bool remote(const net::Message& m, std::string& fault);

  // The first millisecond whose keys are not all known yet: emulated time stays before it.
  int64_t limit_ms() const;
  // The player the limit waits for (the one with the lowest horizon).
  net::Player waiting_for() const;

  // The stream's keys at or before `upto_ms` not taken yet, in the stream's order: by
  // millisecond, then blue before red, then in the order each player sent them.
  std::vector<StreamKey> take_due(int64_t upto_ms);

  // The state's digest after a tick, ours or a player's; the first tick whose two digests
  // differ, once both are known.
  std::optional<int64_t> local_digest(int64_t tick, uint64_t digest);
  std::optional<int64_t> remote_digest(net::Player player, int64_t tick, uint64_t digest);

  int64_t delay_ms() const { return delay_ms_; }

 private:
  struct Side {
    int64_t horizon_ms = 0;
    std::deque<StreamKey> keys;  // not taken yet, in the order sent
  };
  Side& side(net::Player p) { return p == net::Player::Blue ? blue_ : red_; }
  const Side& side(net::Player p) const { return p == net::Player::Blue ? blue_ : red_; }
  std::optional<int64_t> compare(int64_t tick);

  std::optional<net::Player> local_;
  int64_t delay_ms_;
  Side blue_, red_;
  int64_t last_sent_horizon_ = -1;
  // Digests of the ticks not yet compared: [0] ours (or blue's for a watcher), [1] the other's.
  std::map<int64_t, std::optional<uint64_t>> digests_[2];
};

}  // namespace netplay
