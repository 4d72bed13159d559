// The server's rooms without sockets: who may come in, what is passed on to whom, and what is
// left out or ends a connection.
#include "app/server/rooms.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using server::PeerId;

struct Recorder : server::Outbox {
  std::map<PeerId, std::vector<std::string>> sent;
  std::set<PeerId> closed;
  void send(PeerId peer, const server::Text& text) override { sent[peer].push_back(*text); }
  void close(PeerId peer) override { closed.insert(peer); }
  std::vector<std::string> take(PeerId peer) {
    std::vector<std::string> out;
    out.swap(sent[peer]);
    return out;
  }
};

using Lines = std::vector<std::string>;

class RoomsTest : public ::testing::Test {
 protected:
  RoomsTest() : rooms_(out_, Limits()) {}
  static server::Limits Limits() {
    server::Limits l;
    l.max_rooms = 2;
    l.max_watchers = 1;
    return l;
  }
  // A connection that says `hello`; returns its id.
  PeerId Connect(const std::string& hello) {
    const PeerId id = next_++;
    rooms_.open(id, now_);
    rooms_.message(id, hello, now_);
    return id;
  }
  // Blue and red in room R, with what they were sent so far taken.
  std::pair<PeerId, PeerId> Pair() {
    const PeerId blue = Connect("hello 2 host R");
    const PeerId red = Connect("hello 2 join R");
    out_.take(blue);
    out_.take(red);
    return {blue, red};
  }

  Recorder out_;
  server::Rooms rooms_;
  PeerId next_ = 1;
  int64_t now_ = 1000;
};

TEST_F(RoomsTest, PlayersAndWatchersAreWelcomedAndTheRoomHearsOfThem) {
  const PeerId blue = Connect("hello 2 host R");
  EXPECT_EQ(out_.take(blue), Lines{"welcome blue"});
  const PeerId watcher = Connect("hello 2 watch R");
  EXPECT_EQ(out_.take(watcher), Lines{"welcome watch"});
  EXPECT_EQ(out_.take(blue), Lines{"joined watch"});
  const PeerId red = Connect("hello 2 join R");
  EXPECT_EQ(out_.take(red), Lines{"welcome red"});
  EXPECT_EQ(out_.take(blue), Lines{"joined red"});
  EXPECT_EQ(out_.take(watcher), Lines{"joined red"});
  EXPECT_TRUE(out_.closed.empty());
}

TEST_F(RoomsTest, EachPlayersMessagesGoToTheOthersStampedWithTheSender) {
  const auto [blue, red] = Pair();
  const PeerId watcher = Connect("hello 2 watch R");
  out_.take(blue);
  out_.take(red);
  out_.take(watcher);
  rooms_.message(blue, "input 40 down 72", now_);
  rooms_.message(red, "horizon 30", now_);
  EXPECT_EQ(out_.take(red), Lines{"blue input 40 down 72"});
  EXPECT_EQ(out_.take(blue), Lines{"red horizon 30"});
  EXPECT_EQ(out_.take(watcher), (Lines{"blue input 40 down 72", "red horizon 30"}));
}

// What a room refuses at the door, and the reason it gives.
TEST_F(RoomsTest, HellosThatCannotBeTakenAreRefusedByName) {
  Connect("hello 2 host R");
  Connect("hello 2 join R");
  Connect("hello 2 watch R");
  Connect("hello 2 host S");
  const struct {
    const char* hello;
    const char* answer;
  } cases[] = {
      {"hello 2 host R", "refused the room R is taken"},
      {"hello 2 join R", "refused the room R is full"},
      {"hello 2 join Q", "refused there is no room Q"},
      {"hello 2 watch Q", "refused there is no room Q"},
      {"hello 2 watch R", "refused the room R has no place to watch"},
      {"hello 2 host T", "refused the server is full (2 rooms)"},
      {"hello 3 host T", "refused this server speaks protocol 2, not 3"},
      {"horizon 5", "refused say hello first"},
      {"hello 2 host", "refused unreadable hello: 'hello' takes 3 fields, not 2"},
  };
  for (const auto& c : cases) {
    const PeerId id = Connect(c.hello);
    EXPECT_EQ(out_.take(id), Lines{c.answer}) << c.hello;
    EXPECT_TRUE(out_.closed.count(id)) << c.hello;
  }
}

TEST_F(RoomsTest, NobodySpeaksOutOfPlaceOrPutsAnInputBeforeItsHorizon) {
  const auto [blue, red] = Pair();
  const PeerId watcher = Connect("hello 2 watch R");
  out_.take(blue);
  out_.take(red);
  rooms_.message(red, "start 1 2", now_);            // only the host starts
  rooms_.message(watcher, "input 5 down 72", now_);  // a watcher plays nobody
  rooms_.message(red, "blue input 5 down 72", now_);  // nor may anyone speak for another
  rooms_.message(red, "horizon 100", now_);
  rooms_.message(red, "input 99 down 72", now_);  // before its own horizon: in the past
  rooms_.message(red, "horizon 90", now_);        // a horizon goes forward only
  rooms_.message(red, "input 100 up 72", now_);
  rooms_.message(red, "hello 2 host X", now_);  // a second hello
  rooms_.message(red, std::string(300, 'x'), now_);
  rooms_.oversized(red, now_);
  EXPECT_EQ(out_.take(blue), (Lines{"red horizon 100", "red input 100 up 72"}));
  EXPECT_EQ(rooms_.stats().dropped, 8u);
  EXPECT_TRUE(out_.closed.empty());  // none of it ends the game
}

TEST_F(RoomsTest, AWatcherComesOnlyBeforeTheStart) {
  const auto [blue, red] = Pair();
  rooms_.message(blue, "start 7 100", now_);
  const PeerId late = Connect("hello 2 watch R");
  EXPECT_EQ(out_.take(late), Lines{"refused the game in room R has begun"});
}

TEST_F(RoomsTest, APlayerThatLeavesEndsTheGameForTheRoom) {
  const auto [blue, red] = Pair();
  const PeerId watcher = Connect("hello 2 watch R");
  out_.take(blue);
  rooms_.closed(red);
  EXPECT_EQ(out_.take(blue), Lines{"left red"});
  EXPECT_EQ(out_.take(watcher), (Lines{"welcome watch", "left red"}));
  // Red's place is not taken again, and with blue gone the room and its watcher go too.
  EXPECT_EQ(out_.take(Connect("hello 2 join R")), Lines{"refused the room R is full"});
  rooms_.closed(blue);
  EXPECT_TRUE(out_.closed.count(watcher));
  EXPECT_EQ(rooms_.stats().rooms, 0u);
  EXPECT_EQ(out_.take(Connect("hello 2 join R")), Lines{"refused there is no room R"});
}

TEST_F(RoomsTest, ConnectionsWithoutHelloAndRoomsThatNeverBeginExpire) {
  const PeerId mute = next_++;
  rooms_.open(mute, now_);
  const PeerId waiting = Connect("hello 2 host L");  // a host waiting for red says nothing
  rooms_.expire(now_ + 10001);
  EXPECT_EQ(out_.closed, std::set<PeerId>{mute});
  const auto [blue, red] = Pair();
  // Talking all the while does not keep a room that never starts past ten minutes (both
  // opened at 1 s).
  for (int64_t t = now_; t <= 600000; t += 5000) {
    rooms_.message(blue, "horizon 1", t);
    rooms_.expire(t);
  }
  EXPECT_EQ(out_.closed.count(blue) + out_.closed.count(waiting), 0u);
  rooms_.expire(601001);
  EXPECT_TRUE(out_.closed.count(blue) && out_.closed.count(red) && out_.closed.count(waiting));
  EXPECT_EQ(out_.take(Connect("hello 2 join L")), Lines{"refused there is no room L"});
}

TEST_F(RoomsTest, AFloodingPeerIsCutOffAndItsRoomHearsItLeft) {
  const auto [blue, red] = Pair();
  // The burst of 800 passes (the hello was one of them); past it, at one instant, the peer is
  // over its rate.
  int sent = 0;
  while (!out_.closed.count(red) && sent < 2000) rooms_.message(red, "horizon " + std::to_string(sent++), now_);
  EXPECT_EQ(sent, 800);
  EXPECT_EQ(out_.take(red).back(), "refused too many messages (at most 400 a second)");
  EXPECT_EQ(out_.take(blue).back(), "left red");
  // At the game's own rate a peer is never cut off.
  const PeerId host = Connect("hello 2 host S");
  for (int i = 0; i < 10000; ++i) rooms_.message(host, "horizon " + std::to_string(i), now_ + i * 3);
  EXPECT_FALSE(out_.closed.count(host));
}

}  // namespace
