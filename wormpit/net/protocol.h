// The network game's messages: one WebSocket text message is one line of printable ASCII,
// "<type> <field>...", fields split by single spaces. A client speaks to the server; the server
// answers for itself and passes a player's messages on to the room with the sender in front
// ("blue input 120 down 72"), so nobody can speak for another player. docs/netplay.md describes
// every message. Nothing here touches the host: the server, the native client and the page's
// module all parse and write messages through this one schema.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace net {

// Raised whenever a message changes meaning; both ends say theirs in "hello" and the server
// refuses another.
inline constexpr int kProtocolVersion = 2;

// No message a client sends may be longer; the server drops a peer that sends one. What the
// server sends may be longer by the sender's name in front, up to kMaxMessage.
inline constexpr size_t kMaxClientMessage = 240;
inline constexpr size_t kMaxMessage = 256;

// A room code: 1 to kMaxRoomCode letters, digits, '-' or '_'.
inline constexpr size_t kMaxRoomCode = 16;

// The latest emulated millisecond a message may name (a game of over a year).
inline constexpr int64_t kMaxMs = int64_t{1} << 40;

inline constexpr int kMaxRoundTripMs = 60000;

enum class Role { Host, Join, Watch };
enum class Player { Blue, Red };

enum class Type {
  // client -> server
  Hello,    // hello <protocol> <host|join|watch> <room>
  // server -> client
  Welcome,  // welcome <blue|red|watch>: the room took the client in that place
  Refused,  // refused <reason...>: the server will not; the connection closes after it
  Joined,   // joined <red|watch>: someone came into the room
  Left,     // left <blue|red>: a player's connection ended
  // between the players (and to watchers), passed on by the server with the sender in front
  Agree,    // agree <program-version> <data-digest> <round-trip-ms>: compared before any play
  Start,    // start <seed> <time-of-day>: the host's, the game begins
  Input,    // input <ms> <down|up> <code>: a key of the sender's, at that emulated millisecond
  Horizon,  // horizon <ms> [<tick> <digest>]: the sender has sent every input before that
            // millisecond (and, with the pair, its game's state after that tick)
  Digest,   // digest <tick> <digest>: the game's state after that tick
  End,      // end <reason...>: the sender's game is over (its last horizon stands)
};

struct Message {
  Type type = Type::Hello;
  std::optional<Player> sender;  // set on what the server passes on
  int protocol = kProtocolVersion;
  Role role = Role::Host;
  std::string room;
  std::optional<Player> player;  // welcome (none: a watcher), joined (none: a watcher), left
  std::string text;              // refused and end: the reason; agree: the program's version
  uint64_t digest = 0;           // agree: the data files'; digest and horizon: the state's
  int64_t ms = 0;                // input, horizon; digest: the tick
  std::optional<int64_t> tick;   // horizon: the tick whose state's digest comes along
  uint32_t seed = 0;
  uint32_t time_of_day = 0;      // seconds since midnight, below 86400
  int round_trip_ms = 0;         // agree: the sender's to the server, 0 to kMaxRoundTripMs
  bool down = false;
  uint16_t code = 0;             // a set-1 make code, kExtendedKey for an E0 key
};

inline constexpr uint16_t kExtendedKey = 0x100;

// What a client may send: hello, and once in a room the players' messages (no sender).
// On a fault returns nothing with `error` saying what is wrong.
std::optional<Message> parse_client_message(std::string_view text, std::string& error);
// What the server sends a client: its own messages and the players' with their sender.
std::optional<Message> parse_server_message(std::string_view text, std::string& error);

std::string format_message(const Message& m);

// Whether a player's message type may come from that role: start only from the host, nothing
// from a watcher. Hello and the server's own types never pass.
bool relayable_from(Type type, Role role);

const char* player_name(Player p);
std::optional<Player> player_for(Role role);

// The 64-bit FNV-1a digest the game's state and the data files are compared by.
uint64_t fnv1a(std::string_view bytes, uint64_t seed = 0xcbf29ce484222325ull);

}  // namespace net
