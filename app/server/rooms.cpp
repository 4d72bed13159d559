/*
 * Keeps the table of peers and rooms and decides whether a peer's text is answered, passed on,
 * dropped or ends its connection. A peer is entered by open(), gets its role and room from its
 * hello, and after that its messages go through the checks in message() to relay(). Refusals,
 * timeouts and ended connections all come to closed(), which takes the peer out, tells its room
 * and removes a room that has lost its last player. Nothing here locks, so calls must come from
 * one thread.
 */
#include "app/server/rooms.h"

#include <algorithm>
#include <vector>

namespace server {

using net::Message;
using net::Role;
using net::Type;

namespace {

Text make_text(std::string text) { return std::make_shared<const std::string>(std::move(text)); }

}  // namespace

// The bucket starts full, so a new peer may send its whole burst at once.
void Rooms::open(PeerId id, int64_t now_ms) {
  Peer& peer = peers_[id];
  peer.last_heard_ms = now_ms;
  peer.tokens = limits_.burst;
  peer.tokens_ms = now_ms;
  stats_.peers = peers_.size();
}

// A token bucket filled by elapsed time instead of a timer. At 400 messages a second, 10 ms earn 4
// tokens; fractions are kept, so frequent calls lose nothing, and the total stops at burst.
bool Rooms::take_token(Peer& peer, int64_t now_ms) {
  const double earned = static_cast<double>(now_ms - peer.tokens_ms) * limits_.messages_per_second / 1000.0;
  peer.tokens = std::min(limits_.burst, peer.tokens + earned);
  peer.tokens_ms = now_ms;
  if (peer.tokens < 1) return false;
  peer.tokens -= 1;
  return true;
}

void Rooms::message(PeerId id, std::string_view text, int64_t now_ms) {
  const auto it = peers_.find(id);
  if (it == peers_.end()) return;  // refused or dropped already; its close is on the way
  Peer& peer = it->second;
  peer.last_heard_ms = now_ms;
  if (!take_token(peer, now_ms)) {
    refuse(id, "too many messages (at most " + std::to_string(static_cast<int>(limits_.messages_per_second)) +
                   " a second)");
    return;
  }
  std::string error;
  std::optional<Message> m = net::parse_client_message(text, error);
  // A peer without a role can say one thing, a hello. Whatever the outcome, hello() either gives
  // it a role or refuses it, so this branch runs once for a peer.
  if (!peer.role) {
    if (!m || m->type != Type::Hello) {
      refuse(id, m ? "say hello first" : "unreadable hello: " + error);
      return;
    }
    hello(id, peer, *m);
    return;
  }
  // A bad message from someone in a room is left out, so a fault of one end's cannot break the
  // other's game: the game's own checks (the horizon, the digests) see what it means.
  if (!m || !net::relayable_from(m->type, *peer.role) || !in_order(peer, *m)) {
    // in_order() is the last of the three checks because it moves the horizon: a message that may
    // not be relayed must not change it.
    ++stats_.dropped;
    return;
  }
  relay(id, peer, m->type, text);
}

void Rooms::oversized(PeerId id, int64_t now_ms) {
  if (const auto it = peers_.find(id); it != peers_.end()) {
    it->second.last_heard_ms = now_ms;
    ++stats_.dropped;
  }
}

// The horizon never goes back. With it at 500, an input at 500 passes and one at 499 is dropped,
// while a horizon of 500 may be repeated.
bool Rooms::in_order(Peer& peer, const Message& m) {
  if (m.type == Type::Input) return m.ms >= peer.horizon_ms;
  if (m.type == Type::Horizon) {
    if (m.ms < peer.horizon_ms) return false;
    peer.horizon_ms = m.ms;
  }
  return true;
}

// Sets the peer's role and room only once its place is taken. A refusal erases the peer, which
// leaves the reference dangling, so each refusal returns at once.
void Rooms::hello(PeerId id, Peer& peer, const Message& m) {
  if (m.protocol != net::kProtocolVersion) {
    refuse(id, "this server speaks protocol " + std::to_string(net::kProtocolVersion) + ", not " +
                   std::to_string(m.protocol));
    return;
  }
  const auto found = rooms_.find(m.room);
  Message welcome;
  welcome.type = Type::Welcome;
  switch (m.role) {
    case Role::Host: {
      if (found != rooms_.end()) return refuse(id, "the room " + m.room + " is taken");
      if (rooms_.size() >= limits_.max_rooms)
        return refuse(id, "the server is full (" + std::to_string(limits_.max_rooms) + " rooms)");
      Room& room = rooms_[m.room];
      room.blue = id;
      // message() has just set last_heard_ms to the present time, so this is the moment of the
      // hello.
      room.opened_ms = peer.last_heard_ms;
      welcome.player = net::Player::Blue;
      break;
    }
    case Role::Join: {
      if (found == rooms_.end()) return refuse(id, "there is no room " + m.room);
      Room& room = found->second;
      if (room.red_came || !room.blue) return refuse(id, "the room " + m.room + " is full");
      room.red = id;
      room.red_came = true;
      // The newcomer is already in the room as red, so it is named as the exception; its own
      // answer is the welcome.
      to_room(room, id, make_text("joined red"));
      welcome.player = net::Player::Red;
      break;
    }
    case Role::Watch: {
      if (found == rooms_.end()) return refuse(id, "there is no room " + m.room);
      Room& room = found->second;
      if (room.started) return refuse(id, "the game in room " + m.room + " has begun");
      if (room.watchers.size() >= limits_.max_watchers) return refuse(id, "the room " + m.room + " has no place to watch");
      // Sent before the insert, so the new watcher does not hear of itself.
      to_room(room, std::nullopt, make_text("joined watch"));
      room.watchers.insert(id);
      break;
    }
  }
  peer.role = m.role;
  peer.room = m.room;
  out_.send(id, make_text(net::format_message(welcome)));
  stats_.rooms = rooms_.size();
}

void Rooms::relay(PeerId id, Peer& peer, Type type, std::string_view text) {
  Room& room = rooms_.at(peer.room);
  // From here on the room takes no more watchers, and expire() leaves it alone.
  if (type == Type::Start) room.started = true;
  // The schema gives each message one spelling, so the text as it came is the message as the
  // server would write it: only the sender goes in front.
  const char* sender = net::player_name(*net::player_for(*peer.role));
  std::string stamped;
  stamped.reserve(std::char_traits<char>::length(sender) + 1 + text.size());
  stamped.append(sender).append(1, ' ').append(text);
  to_room(room, id, make_text(std::move(stamped)));
}

// An empty except equals no id, so then the whole room gets the text. The one shared string goes
// to all receivers without being copied.
void Rooms::to_room(const Room& room, std::optional<PeerId> except, const Text& text) {
  auto send = [&](PeerId to) {
    if (to == except) return;
    out_.send(to, text);
    ++stats_.relayed;
  };
  if (room.blue) send(*room.blue);
  if (room.red) send(*room.red);
  for (PeerId w : room.watchers) send(w);
}

// The reason has to be queued before the close, which lets earlier messages go first. Afterwards
// the peer is out of peers_, and references to it are no longer valid.
void Rooms::refuse(PeerId id, const std::string& reason) {
  out_.send(id, make_text("refused " + reason));
  out_.close(id);
  closed(id);
}

// Expects a peer that has a role. A player's place is emptied before "left" goes out, so the text
// reaches those who remain; a watcher leaves without a word.
void Rooms::leave_room(PeerId id, const Peer& peer) {
  const auto found = rooms_.find(peer.room);
  if (found == rooms_.end()) return;
  Room& room = found->second;
  if (*peer.role == Role::Watch) {
    room.watchers.erase(id);
    return;
  }
  if (room.blue == id) room.blue.reset();
  if (room.red == id) room.red.reset();
  to_room(room, std::nullopt, make_text(std::string("left ") + net::player_name(*net::player_for(*peer.role))));
  if (room.blue || room.red) return;
  // With both players gone the game is over for its watchers too.
  for (PeerId w : room.watchers) {
    out_.close(w);
    peers_.erase(w);
  }
  rooms_.erase(found);
}

void Rooms::closed(PeerId id) {
  const auto it = peers_.find(id);
  if (it == peers_.end()) return;
  // A copy, since leave_room() needs the role and room after the entry is erased. Erasing first
  // also makes a second call for the same id do nothing.
  const Peer peer = it->second;
  peers_.erase(it);
  if (peer.role) leave_room(id, peer);
  stats_.rooms = rooms_.size();
  stats_.peers = peers_.size();
}

void Rooms::expire(int64_t now_ms) {
  // Ids are gathered first because closed() changes both maps, which must not happen while they
  // are being walked. Watchers of an expired room are not listed: leave_room() closes them when
  // the last player goes.
  std::vector<PeerId> silent;
  for (const auto& [id, peer] : peers_)
    if (!peer.role && now_ms - peer.last_heard_ms > limits_.silent_ms) silent.push_back(id);
  for (const auto& [code, room] : rooms_)
    if (!room.started && now_ms - room.opened_ms > limits_.unstarted_ms) {
      for (std::optional<PeerId> p : {room.blue, room.red})
        if (p) silent.push_back(*p);
    }
  for (PeerId id : silent) {
    if (!peers_.count(id)) continue;
    out_.close(id);
    closed(id);
  }
}

}  // namespace server
