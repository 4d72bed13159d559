// The messages' schema: every message has one spelling, and anything else is refused with a
// reason, whichever end reads it.
#include "wormpit/net/protocol.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using net::Message;
using net::Type;

// Every kind a client and the server send, read and written back unchanged.
TEST(NetProtocol, EveryMessageReadsBackAsItWasWritten) {
  // Several texts sit on the edge of a field's range: 4294967295, 86399 and 1099511627776 are read
  // here, while the next number up of each is refused in the malformed cases below. A horizon has
  // two forms, the time alone or the time with both a tick and a digest.
  const char* client[] = {
      "hello 2 host ROOM-7", "hello 2 join a_b", "hello 2 watch Z", "agree 1.0.0 0123456789abcdef 35",
      "start 4294967295 86399", "start 0 0", "input 0 down 72", "input 1099511627776 up e0:75",
      "horizon 120", "horizon 120 33 ffffffffffffffff", "horizon 120 0 0000000000000000",
      "digest 33 ffffffffffffffff", "end out of step at tick 12",
  };
  for (const char* text : client) {
    std::string error;
    const auto m = net::parse_client_message(text, error);
    // An ASSERT and not an EXPECT, because the lines below dereference the result; the first text
    // that is refused therefore ends the whole test.
    ASSERT_TRUE(m) << text << ": " << error;
    // A client never names itself. The sender is filled in only from the colour that the server
    // puts in front of a relayed message.
    EXPECT_FALSE(m->sender);
    // Comparing the whole text shows that no field was lost or respelled: "input 1099511627776 up
    // e0:75" must keep its e0: prefix, and a digest its 16 digits.
    EXPECT_EQ(net::format_message(*m), text);
  }
  // The server's own messages stand beside relayed ones. In "red end red left" the first word is
  // the sender and "red left" is the reason, spaces included.
  const char* server[] = {
      "welcome blue", "welcome watch", "joined red", "joined watch", "left red", "refused the room ABC is full",
      "blue input 5 down 17", "red horizon 9", "red horizon 9 1 0123456789abcdef", "red end red left",
      "blue start 7 3600",
  };
  for (const char* text : server) {
    std::string error;
    const auto m = net::parse_server_message(text, error);
    ASSERT_TRUE(m) << text << ": " << error;
    EXPECT_EQ(net::format_message(*m), text);
  }
}

// A round trip would still pass if reader and writer shared one mistake, so the decoded values
// themselves are pinned here.
TEST(NetProtocol, FieldsAreDecodedToTheirValues) {
  std::string error;
  const auto input = net::parse_server_message("red input 250 up e0:72", error);
  ASSERT_TRUE(input) << error;
  EXPECT_EQ(input->type, Type::Input);
  EXPECT_EQ(input->sender, net::Player::Red);
  EXPECT_EQ(input->ms, 250);
  EXPECT_FALSE(input->down);
  // The e0: prefix becomes a flag on top of the make code, so e0:72 and 72 stay different keys.
  EXPECT_EQ(input->code, 72 | net::kExtendedKey);

  const auto horizon = net::parse_server_message("blue horizon 1400 21 00000000000000fe", error);
  ASSERT_TRUE(horizon) << error;
  EXPECT_EQ(horizon->ms, 1400);
  EXPECT_EQ(horizon->tick, 21);
  // The digest is read as hexadecimal, and its leading zeros only fill the 16 digits:
  // 00000000000000fe is 254.
  EXPECT_EQ(horizon->digest, 0xfeu);
  const auto bare = net::parse_server_message("blue horizon 1400", error);
  ASSERT_TRUE(bare) << error;
  // Without a tick the field is unset rather than zero, since "horizon 120 0 0000000000000000" is
  // a valid message of its own.
  EXPECT_FALSE(bare->tick);

  const auto hello = net::parse_client_message("hello 3 join K9", error);
  ASSERT_TRUE(hello) << error;
  EXPECT_EQ(hello->protocol, 3);  // read, so the server can refuse it by name
  EXPECT_EQ(hello->role, net::Role::Join);
  EXPECT_EQ(hello->room, "K9");
}

// What the server's reader refuses, and the part of the reason that says why.
TEST(NetProtocol, MalformedMessagesAreRefusedWithTheirReason) {
  // Numbers have one spelling, so 05, -0 and +5 are refused even though their values would fit.
  // The twenty nines exceed 64 bits and must be refused, not wrapped. The 300 digits are refused
  // for their length, not for their range.
  const struct {
    std::string text;
    const char* reason;
  } cases[] = {
      {"", "empty field"},
      {"horizon  5", "empty field"},
      {"horizon 5 ", "empty field"},
      {"horizon\t5", "printable"},
      {"horizon 5\n", "printable"},
      {std::string("input 5 down \xff"), "printable"},
      {"horizon " + std::string(300, '1'), "bytes"},
      {"jump 5", "unknown message"},
      {"horizon", "takes 1 or 3 fields"},
      {"horizon 5 6", "takes 1 or 3 fields"},
      {"horizon 5 6 0123456789abcdef 7", "takes 1 or 3 fields"},
      {"horizon 5 06 0123456789abcdef", "tick is out of range"},
      {"horizon 5 6 0123456789abcdeg", "hexadecimal"},
      {"horizon -1", "out of range"},
      {"horizon 05", "out of range"},
      {"horizon -0", "out of range"},
      {"horizon +5", "out of range"},
      {"horizon 1099511627777", "out of range"},
      {"horizon 99999999999999999999", "out of range"},
      {"input 5 press 72", "'down' or 'up'"},
      {"input 5 down 0", "make code"},
      {"input 5 down 128", "make code"},
      {"input 5 down e1:69", "make code"},
      {"input 5 down 0x48", "make code"},
      {"start 1 86400", "time of day"},
      {"start 4294967296 0", "32-bit"},
      {"agree 1.0.0 0123456789ABCDEF 0", "hexadecimal"},
      {"agree 1.0.0 0123 0", "hexadecimal"},
      {"agree 1.0.0 0123456789abcdef 60001", "round trip"},
      {"hello 2 play ROOM", "role"},
      {"hello 2 host ROOM/../x", "room code"},
      {"hello 2 host " + std::string(17, 'A'), "room code"},
      {"hello x host ROOM", "protocol version"},
      {"end", "needs a reason"},
      // What only the server may say, or the server's envelope, from a client.
      {"welcome blue", "unknown message"},
      {"blue input 5 down 72", "unknown message"},
  };
  for (const auto& c : cases) {
    // Declared anew for each case, so that a reason left by an earlier text cannot satisfy the
    // search below.
    std::string error;
    EXPECT_FALSE(net::parse_client_message(c.text, error)) << c.text;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << ": " << error;
  }
}

// A colour in front must be followed by exactly one message that a player may send: nothing after
// it, a second colour, or the server's own welcome are all refused. A watcher is announced on
// joining but "left watch" is no message.
TEST(NetProtocol, TheServersMessagesAreCheckedToo) {
  for (const char* text : {"hello 2 host ROOM", "blue", "blue blue input 5 down 72", "green input 5 down 72",
                           "welcome green", "left watch", "joined", "refused", "red welcome blue"}) {
    std::string error;
    EXPECT_FALSE(net::parse_server_message(text, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

TEST(NetProtocol, OnlyAPlayerSpeaksToTheRoomAndOnlyTheHostStarts) {
  using net::Role;
  EXPECT_TRUE(net::relayable_from(Type::Start, Role::Host));
  EXPECT_FALSE(net::relayable_from(Type::Start, Role::Join));
  for (Type t : {Type::Agree, Type::Input, Type::Horizon, Type::Digest, Type::End}) {
    EXPECT_TRUE(net::relayable_from(t, Role::Host));
    EXPECT_TRUE(net::relayable_from(t, Role::Join));
    EXPECT_FALSE(net::relayable_from(t, Role::Watch));
  }
  // These belong between one connection and the server. They are tried with the host, the one role
  // that may send everything relayed above, so here the refusal comes from the type and not from
  // the role.
  for (Type t : {Type::Hello, Type::Welcome, Type::Refused, Type::Joined, Type::Left})
    EXPECT_FALSE(net::relayable_from(t, Role::Host));
}

}  // namespace
