// The lockstep without a network: keys take effect a delay after they were pressed, every end
// plays the one stream in the one order, time waits for the slowest horizon, and what another
// player may not send is left out.
#include "wormpit/netplay/lockstep.h"
#include "wormpit/netplay/net_game.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using net::Message;
using net::Player;
using netplay::Lockstep;
using netplay::StreamKey;

// What the server passes on: the message with its sender.
Message From(Player sender, Message m) {
  m.sender = sender;
  return m;
}

Message Horizon(Player sender, int64_t ms) {
  Message m;
  m.type = net::Type::Horizon;
  m.ms = ms;
  m.sender = sender;
  return m;
}

Message Input(Player sender, int64_t ms, uint16_t code, bool down = true) {
  Message m;
  m.type = net::Type::Input;
  m.ms = ms;
  m.code = code;
  m.down = down;
  m.sender = sender;
  return m;
}

std::string Stream(const std::vector<StreamKey>& keys) {
  std::string out;
  for (const StreamKey& k : keys)
    out += std::to_string(k.ms) + (k.player == Player::Blue ? "b" : "r") + std::to_string(k.code) + (k.down ? "v " : "^ ");
  return out;
}

TEST(Lockstep, BothEndsPlayOneStreamAtTheDelayAndTimeWaitsForTheOther) {
  Lockstep blue(Player::Blue, 50), red(Player::Red, 50);
  std::string fault;
  // Nothing of red's is known yet: blue may not pass 0.
  EXPECT_EQ(blue.limit_ms(), 0);
  EXPECT_EQ(blue.waiting_for(), Player::Red);

  const auto b1 = blue.local_key(100, 75, true);  // blue's left arrow at 100 ms
  ASSERT_TRUE(b1);
  EXPECT_EQ(net::format_message(*b1), "input 150 down 75");
  const auto r1 = red.local_key(100, 0x148, true);  // red presses the up arrow: its own worm's up
  ASSERT_TRUE(r1);
  EXPECT_EQ(net::format_message(*r1), "input 150 down 17");
  const auto r2 = red.local_key(120, 0x148, false);
  for (Lockstep* end : {&blue, &red}) {
    if (end == &blue) {
      EXPECT_TRUE(end->remote(From(Player::Red, *r1), fault)) << fault;
      EXPECT_TRUE(end->remote(From(Player::Red, *r2), fault)) << fault;
    } else {
      EXPECT_TRUE(end->remote(From(Player::Blue, *b1), fault)) << fault;
    }
  }
  const auto bh = blue.local_horizon(160, 8);
  const auto rh = red.local_horizon(160, 8);
  ASSERT_TRUE(bh && rh);
  EXPECT_EQ(bh->ms, 210);
  EXPECT_TRUE(blue.remote(From(Player::Red, *rh), fault));
  EXPECT_TRUE(red.remote(From(Player::Blue, *bh), fault));
  EXPECT_EQ(blue.limit_ms(), 210);
  // The same keys in the same order at both ends: by millisecond, blue before red.
  const std::string expected = "150b75v 150r17v 170r17^ ";
  EXPECT_EQ(Stream(blue.take_due(1000)), expected);
  EXPECT_EQ(Stream(red.take_due(1000)), expected);
  EXPECT_EQ(Stream(blue.take_due(1000)), "");
}

TEST(Lockstep, HorizonsGoOutAtTheirSpacingOrWhenForced) {
  Lockstep blue(Player::Blue, 30);
  EXPECT_EQ(blue.local_horizon(0, 8)->ms, 30);
  EXPECT_FALSE(blue.local_horizon(5, 8));
  EXPECT_EQ(blue.local_horizon(8, 8)->ms, 38);
  EXPECT_EQ(blue.local_horizon(8, 8, true)->ms, 38);  // a keep-alive repeats it
  // A key the horizon has passed is put at the horizon, never before what was promised.
  blue.local_horizon(100, 0);
  EXPECT_EQ(blue.local_key(60, 28, true)->ms, 130);
  // A key tells the others its millisecond as the horizon: the next horizon waits for the
  // spacing from there.
  EXPECT_EQ(blue.local_key(110, 28, false)->ms, 140);
  EXPECT_FALSE(blue.local_horizon(115, 8));
  EXPECT_EQ(blue.local_horizon(118, 8)->ms, 148);
}

// Each player's keys steer its own worm, whichever set of keys was pressed; only blue drives
// the menus.
TEST(Lockstep, KeysAreMappedToThePlayersOwnWorm) {
  const struct {
    Player player;
    uint16_t pressed;
    std::optional<uint16_t> played;
  } cases[] = {
      {Player::Blue, 0x148, 72}, {Player::Blue, 17, 72},  {Player::Blue, 32, 77}, {Player::Blue, 80, 80},
      {Player::Blue, 28, 28},    {Player::Blue, 1, 1},    {Player::Red, 0x14D, 32}, {Player::Red, 75, 30},
      {Player::Red, 31, 31},     {Player::Red, 28, std::nullopt}, {Player::Red, 1, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(netplay::own_key(c.player, c.pressed), c.played) << c.pressed;
    if (c.played) {
      EXPECT_TRUE(netplay::key_of(c.player, *c.played)) << *c.played;
    }
  }
}

TEST(Lockstep, WhatAnotherMayNotSendIsLeftOutWithItsReason) {
  Lockstep blue(Player::Blue, 50);
  std::string fault;
  ASSERT_TRUE(blue.remote(Horizon(Player::Red, 100), fault));
  const struct {
    Message m;
    const char* reason;
  } cases[] = {
      {Input(Player::Red, 99, 17), "comes before its horizon 100"},
      {Horizon(Player::Red, 90), "comes before its horizon 100"},
      {Input(Player::Red, 120, 72), "red has no key 72"},     // blue's worm
      {Input(Player::Red, 120, 28), "red has no key 28"},     // the menus are blue's
      {Input(Player::Blue, 120, 72), "our own player"},       // nobody speaks for us
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(blue.remote(c.m, fault)) << net::format_message(c.m);
    EXPECT_NE(fault.find(c.reason), std::string::npos) << fault;
  }
  EXPECT_EQ(blue.limit_ms(), 50);  // our own horizon, the delay ahead of our time 0
  EXPECT_EQ(Stream(blue.take_due(1000)), "");
}

TEST(Lockstep, AWatcherWaitsForBothPlayers) {
  Lockstep watcher(std::nullopt, 0);
  std::string fault;
  EXPECT_FALSE(watcher.local_key(10, 72, true));
  EXPECT_FALSE(watcher.local_horizon(10, 0));
  EXPECT_TRUE(watcher.remote(Input(Player::Red, 40, 17), fault));
  EXPECT_TRUE(watcher.remote(Horizon(Player::Red, 90), fault));
  EXPECT_TRUE(watcher.remote(Horizon(Player::Blue, 40), fault));
  EXPECT_EQ(watcher.limit_ms(), 40);
  EXPECT_EQ(watcher.waiting_for(), Player::Blue);
  EXPECT_EQ(Stream(watcher.take_due(1000)), "");  // red's key at 40: blue's at 40 may come
  EXPECT_TRUE(watcher.remote(Input(Player::Blue, 40, 72), fault));
  EXPECT_TRUE(watcher.remote(Horizon(Player::Blue, 41), fault));
  EXPECT_EQ(Stream(watcher.take_due(1000)), "40b72v 40r17v ");
}

TEST(Lockstep, DigestsAreComparedWhenBothAreKnownInEitherOrder) {
  Lockstep blue(Player::Blue, 50);
  EXPECT_FALSE(blue.local_digest(1, 0xAA));
  EXPECT_FALSE(blue.remote_digest(Player::Red, 1, 0xAA));
  EXPECT_FALSE(blue.remote_digest(Player::Red, 2, 0xBB));  // red is ahead
  EXPECT_EQ(blue.local_digest(2, 0xBC), 2);
  EXPECT_EQ(blue.remote_digest(Player::Red, 3, 0x1), std::nullopt);
  EXPECT_EQ(blue.remote_digest(Player::Blue, 3, 0x2), std::nullopt);  // not the other player's
  EXPECT_EQ(blue.local_digest(3, 0x2), 3);
}

TEST(Lockstep, TheAutomaticDelayCoversOneWayWithRoomForJitter) {
  EXPECT_EQ(netplay::auto_delay_ms(0), 22);
  EXPECT_EQ(netplay::auto_delay_ms(40), 52);
  EXPECT_EQ(netplay::auto_delay_ms(300), 247);
  EXPECT_EQ(netplay::auto_delay_ms(60000), 1000);
}

}  // namespace
