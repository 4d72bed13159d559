/*
 * Builds one ordered key stream from two queues. local_key stamps our keys and remote checks the
 * others'; both append to the sender's queue and raise its horizon, while horizon messages raise
 * it alone. take_due merges the queues below the lower horizon, so the order does not depend on
 * how the two players' messages interleave on arrival. State digests are paired separately, by
 * tick.
 */
#include "wormpit/netplay/lockstep.h"

#include <algorithm>

namespace netplay {

using net::Message;
using net::Player;
using net::Type;

namespace {

const uint16_t* worm_keys(Player p) { return p == Player::Blue ? kBlueWormKeys : kRedWormKeys; }

// The direction (0 up, 1 down, 2 left, 3 right) a steering key gives, if it is one: the
// arrows (with or without their E0, the keypad's too) or W S A D.
std::optional<int> direction(uint16_t code) {
  // Only the arrows match on the low byte: 0x148 gives 0x48, which is 72, up. W S A D need the
  // whole code, so 0x111 does not steer though its low byte is 17.
  const uint16_t plain = code & 0xFF;
  for (int d = 0; d < 4; ++d) {
    if (plain == kBlueWormKeys[d]) return d;
    if (code == kRedWormKeys[d]) return d;
  }
  return std::nullopt;
}

}  // namespace

std::optional<uint16_t> own_key(Player player, uint16_t code) {
  if (const std::optional<int> d = direction(code)) return worm_keys(player)[*d];
  if (player == Player::Blue) return code;
  return std::nullopt;
}

bool key_of(Player player, uint16_t code) {
  // Blue's arrows pass only in the plain form own_key gives: 72 is accepted, 0x148 is refused, and
  // so is 17, which own_key turns into 72.
  if (player == Player::Blue) return !direction(code) || std::find(kBlueWormKeys, kBlueWormKeys + 4, code) != kBlueWormKeys + 4;
  return std::find(kRedWormKeys, kRedWormKeys + 4, code) != kRedWormKeys + 4;
}

Lockstep::Lockstep(std::optional<Player> local, int64_t delay_ms) : local_(local), delay_ms_(delay_ms) {
  // Our own horizon is always the delay ahead of our time; the others' start at 0.
  if (local_) side(*local_).horizon_ms = delay_ms_;
}

std::optional<Message> Lockstep::local_key(int64_t now_ms, uint16_t code, bool down) {
  if (!local_) return std::nullopt;
  const std::optional<uint16_t> key = own_key(*local_, code);
  if (!key) return std::nullopt;
  Side& own = side(*local_);
  // The horizon is a floor, so our stamps never fall: at 100 ms with delay 30 and horizon 135 the
  // key lands at 135, as remote would refuse 130.
  const int64_t at = std::max(now_ms + delay_ms_, own.horizon_ms);
  own.keys.push_back({at, *local_, *key, down});
  own.horizon_ms = at;
  // The key says the horizon too: the others take its millisecond as ours.
  last_sent_horizon_ = at;
  Message m;
  m.type = Type::Input;
  m.ms = at;
  m.code = *key;
  m.down = down;
  return m;
}

std::optional<Message> Lockstep::local_horizon(int64_t now_ms, int64_t every_ms, bool force) {
  if (!local_) return std::nullopt;
  Side& own = side(*local_);
  own.horizon_ms = std::max(own.horizon_ms, now_ms + delay_ms_);
  if (!force && last_sent_horizon_ >= 0 && own.horizon_ms - last_sent_horizon_ < every_ms) return std::nullopt;
  // With every_ms 0 an unchanged horizon gets past the spacing test above; only force repeats it.
  if (own.horizon_ms == last_sent_horizon_ && !force) return std::nullopt;
  last_sent_horizon_ = own.horizon_ms;
  Message m;
  m.type = Type::Horizon;
  m.ms = own.horizon_ms;
  return m;
}

bool Lockstep::remote(const Message& m, std::string& fault) {
  // A watcher's local_ is empty and equals no sender, so both players' messages get through.
  if (!m.sender || m.sender == local_) {
    fault = "a message for our own player";
    return false;
  }
  Side& from = side(*m.sender);
  // An equal time is allowed, since several keys may share a millisecond. A refused message
  // changes neither queue nor horizon.
  if (m.ms < from.horizon_ms) {
    fault = std::string(net::player_name(*m.sender)) + "'s " + (m.type == Type::Input ? "key" : "horizon") + " at " +
            std::to_string(m.ms) + " ms comes before its horizon " + std::to_string(from.horizon_ms) + " ms";
    return false;
  }
  if (m.type == Type::Horizon) {
    from.horizon_ms = m.ms;
    return true;
  }
  if (m.type != Type::Input) {
    fault = "not a key or a horizon";
    return false;
  }
  if (!key_of(*m.sender, m.code)) {
    fault = std::string(net::player_name(*m.sender)) + " has no key " + std::to_string(m.code);
    return false;
  }
  from.keys.push_back({m.ms, *m.sender, m.code, m.down});
  from.horizon_ms = m.ms;
  return true;
}

int64_t Lockstep::limit_ms() const { return std::min(blue_.horizon_ms, red_.horizon_ms); }

Player Lockstep::waiting_for() const { return blue_.horizon_ms <= red_.horizon_ms ? Player::Blue : Player::Red; }

std::vector<StreamKey> Lockstep::take_due(int64_t upto_ms) {
  std::vector<StreamKey> due;
  // A key may still arrive at the horizon itself, so that millisecond is held back: with horizons
  // 130 and 120, keys up to 119 go out.
  upto_ms = std::min(upto_ms, limit_ms() - 1);
  while (true) {
    const bool blue_ready = !blue_.keys.empty() && blue_.keys.front().ms <= upto_ms;
    const bool red_ready = !red_.keys.empty() && red_.keys.front().ms <= upto_ms;
    if (!blue_ready && !red_ready) return due;
    const bool take_blue = blue_ready && (!red_ready || blue_.keys.front().ms <= red_.keys.front().ms);
    Side& s = take_blue ? blue_ : red_;
    due.push_back(s.keys.front());
    s.keys.pop_front();
  }
}

std::optional<int64_t> Lockstep::compare(int64_t tick) {
  auto& ours = digests_[0];
  auto& theirs = digests_[1];
  const auto a = ours.find(tick), b = theirs.find(tick);
  if (a == ours.end() || b == theirs.end()) return std::nullopt;
  const bool same = a->second == b->second;
  // A compared pair is dropped, so the maps hold only ticks still waiting for their other half.
  ours.erase(a);
  theirs.erase(b);
  if (same) return std::nullopt;
  return tick;
}

std::optional<int64_t> Lockstep::local_digest(int64_t tick, uint64_t digest) {
  digests_[0][tick] = digest;
  return compare(tick);
}

std::optional<int64_t> Lockstep::remote_digest(Player player, int64_t tick, uint64_t digest) {
  // A player compares with the other player; a watcher with blue.
  const Player compared = local_ ? (*local_ == Player::Blue ? Player::Red : Player::Blue) : Player::Blue;
  if (player != compared) return std::nullopt;
  digests_[1][tick] = digest;
  return compare(tick);
}

}  // namespace netplay
