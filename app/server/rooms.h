// The server's rooms: who is in which, what each may say and to whom it goes. It holds no game
// state: it checks each message against the schema and the sender's place, stamps it with the
// sender and passes it on. No socket is known here; the transport hands in each connection's
// text and time, and carries out the sends and closes asked of it through `Outbox`.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "wormpit/net/protocol.h"

namespace server {

using PeerId = uint64_t;

// A message as it goes out: made once and shared by every connection it goes to.
using Text = std::shared_ptr<const std::string>;

class Outbox {
 public:
  virtual ~Outbox() = default;
  virtual void send(PeerId peer, const Text& text) = 0;
  // Ends the connection once what was sent before has gone.
  virtual void close(PeerId peer) = 0;
};

struct Limits {
  size_t max_rooms = 100;
  size_t max_watchers = 8;
  // A peer's messages a second, on average and at once.
  double messages_per_second = 400;
  double burst = 800;
  // A connection that has not said hello this long is closed. (One in a room stays while it
  // answers the transport's pings.)
  int64_t silent_ms = 10000;
  // A room whose game has not begun this long after it was opened is closed.
  int64_t unstarted_ms = 600000;
};

struct RoomStats {
  size_t rooms = 0;
  size_t peers = 0;
  uint64_t relayed = 0;   // messages passed on, counted once for each receiver
  uint64_t dropped = 0;   // malformed, out of place or out of order, and not passed on
};

class Rooms {
 public:
  Rooms(Outbox& outbox, Limits limits) : out_(outbox), limits_(limits) {}

  void open(PeerId peer, int64_t now_ms);
  void message(PeerId peer, std::string_view text, int64_t now_ms);
  // A message over the transport's limit: not read, counted as dropped.
  void oversized(PeerId peer, int64_t now_ms);
  // The connection has ended (closed by either side or failed).
  void closed(PeerId peer);
  // Drops connections that never said hello and rooms that never began; called about once a
  // second.
  void expire(int64_t now_ms);

  const RoomStats& stats() const { return stats_; }

 private:
  struct Peer {
    std::optional<net::Role> role;  // none before hello
    std::string room;
    int64_t last_heard_ms = 0;
    int64_t horizon_ms = 0;  // no input of the peer's may come before it
    double tokens = 0;
    int64_t tokens_ms = 0;
  };
  struct Room {
    std::optional<PeerId> blue, red;
    bool red_came = false;  // a room takes one red for its whole life
    std::set<PeerId> watchers;
    bool started = false;
    int64_t opened_ms = 0;
  };

  void hello(PeerId id, Peer& peer, const net::Message& m);
  void relay(PeerId id, Peer& peer, net::Type type, std::string_view text);
  bool in_order(Peer& peer, const net::Message& m);
  bool take_token(Peer& peer, int64_t now_ms);
  void refuse(PeerId id, const std::string& reason);
  void to_room(const Room& room, std::optional<PeerId> except, const Text& text);
  void leave_room(PeerId id, const Peer& peer);

  Outbox& out_;
  Limits limits_;
  std::unordered_map<PeerId, Peer> peers_;
  std::unordered_map<std::string, Room> rooms_;
  RoomStats stats_;
};

}  // namespace server
