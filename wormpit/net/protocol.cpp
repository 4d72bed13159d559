/*
 * Turns one line of text into a Message and back. Both parse functions send the line through
 * well_formed(), which checks it and splits it into views of the caller's text, then let a Parser
 * check the fields and fill the Message. A server line that starts with a player's name loses that
 * name, and the remainder goes through the same methods as a client's line. format_message()
 * writes the same layouts through body(), so body() and the Parser methods must change together.
 */
#include "wormpit/net/protocol.h"

#include <charconv>
#include <vector>

namespace net {

namespace {

constexpr uint32_t kSecondsPerDay = 86400;

// Bytes of 0x80 and up fail whether char is signed or not: they are either negative, so below
// 0x20, or above 0x7e.
bool printable(std::string_view text) {
  for (char c : text)
    if (c < 0x20 || c > 0x7e) return false;
  return true;
}

// The fields of a line split at single spaces; an empty field (two spaces, a space at either
// end) is a fault, so every message has exactly one spelling.
bool split(std::string_view text, std::vector<std::string_view>& fields) {
  size_t start = 0;
  while (true) {
    const size_t space = text.find(' ', start);
    const std::string_view field = text.substr(start, space == std::string_view::npos ? space : space - start);
    // An empty line ends here too, so after a success fields[0] exists.
    if (field.empty()) return false;
    fields.push_back(field);
    if (space == std::string_view::npos) return true;
    start = space + 1;
  }
}

// `out` is written only on success. from_chars reports a value too large for T as an error, so
// 4294967296 fails as a uint32_t before the range test.
template <typename T>
bool number(std::string_view field, T low, T high, T& out) {
  if (field.empty() || field.size() > 20) return false;
  // One spelling for each number: decimal digits alone, no leading zero, no sign.
  if (field.size() > 1 && field[0] == '0') return false;
  for (char c : field)
    if (c < '0' || c > '9') return false;
  T value{};
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (ec != std::errc() || end != field.data() + field.size()) return false;
  if (value < low || value > high) return false;
  out = value;
  return true;
}

// Takes lower-case digits alone, so a digest too has one spelling; 16 shifts of 4 bits fill the 64
// bits without losing any.
bool hex_digest(std::string_view field, uint64_t& out) {
  if (field.size() != 16) return false;
  uint64_t value = 0;
  for (char c : field) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else return false;
    value = value << 4 | static_cast<uint64_t>(digit);
  }
  out = value;
  return true;
}

std::string hex(uint64_t value) {
  static const char kHex[] = "0123456789abcdef";
  std::string out(16, '0');
  // Fills from the last digit back and leaves the leading zeros: 0x1f becomes 000000000000001f,
  // the fixed width hex_digest() requires.
  for (int i = 15; i >= 0; --i, value >>= 4) out[static_cast<size_t>(i)] = kHex[value & 0xF];
  return out;
}

bool room_code(std::string_view field) {
  if (field.empty() || field.size() > kMaxRoomCode) return false;
  for (char c : field) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// A key as a keys file writes it: the make code in decimal, "e0:<code>" for an extended key.
bool key_code(std::string_view field, uint16_t& out) {
  uint16_t extended = 0;
  if (field.substr(0, 3) == "e0:") {
    extended = kExtendedKey;
    field.remove_prefix(3);
  }
  uint16_t code = 0;
  if (!number<uint16_t>(field, 1, 0x7f, code)) return false;
  // The prefix becomes a flag above the 7-bit code: "e0:72" gives 72 | 0x100 = 328.
  out = code | extended;
  return true;
}

std::optional<Player> player_field(std::string_view field) {
  if (field == "blue") return Player::Blue;
  if (field == "red") return Player::Red;
  return std::nullopt;
}

// The rest of the line from field `first` on, as one free text (a reason, a version).
std::string rest(const std::vector<std::string_view>& fields, size_t first) {
  std::string out;
  // split() accepts single spaces alone, so joining with one space restores the sender's text
  // exactly.
  for (size_t i = first; i < fields.size(); ++i) {
    if (i > first) out += ' ';
    out += fields[i];
  }
  return out;
}

// Checks one split line and collects its values in `m`. It holds references to the field list and
// the error string, so both must outlive it, and the list must not be empty because f[0] is read
// unchecked. A fault can leave `m` half filled; the parse functions then return nothing.
struct Parser {
  const std::vector<std::string_view>& f;
  std::string& error;
  Message m;

  bool fail(const std::string& what) {
    error = what;
    return false;
  }
  // `n` counts the type word but the error text does not: a bare "start", checked with n = 3,
  // gives "'start' takes 2 fields, not 0".
  bool count(size_t n) {
    if (f.size() == n) return true;
    return fail("'" + std::string(f[0]) + "' takes " + std::to_string(n - 1) + " field" + (n == 2 ? "" : "s") +
                ", not " + std::to_string(f.size() - 1));
  }
  bool at_least(size_t n) {
    if (f.size() >= n) return true;
    return fail("'" + std::string(f[0]) + "' needs a reason");
  }

  bool hello() {
    m.type = Type::Hello;
    if (!count(4)) return false;
    // Only the form is checked: another version than kProtocolVersion still parses, which leaves
    // the comparison to the receiver.
    if (!number<int>(f[1], 0, 999, m.protocol)) return fail("the protocol version '" + std::string(f[1]) + "' is not a number");
    if (f[2] == "host") m.role = Role::Host;
    else if (f[2] == "join") m.role = Role::Join;
    else if (f[2] == "watch") m.role = Role::Watch;
    else return fail("the role '" + std::string(f[2]) + "' is not host, join or watch");
    if (!room_code(f[3])) return fail("the room code '" + std::string(f[3]) + "' is not 1 to 16 letters, digits, '-' or '_'");
    m.room = f[3];
    return true;
  }

  bool agree() {
    m.type = Type::Agree;
    if (!count(4)) return false;
    if (f[1].size() > 32) return fail("the version is longer than 32 characters");
    m.text = f[1];
    if (!hex_digest(f[2], m.digest)) return fail("the data digest is not 16 hexadecimal digits");
    if (!number<int>(f[3], 0, kMaxRoundTripMs, m.round_trip_ms)) return fail("the round trip is not 0 to 60000 ms");
    return true;
  }

  bool start() {
    m.type = Type::Start;
    if (!count(3)) return false;
    if (!number<uint32_t>(f[1], 0, UINT32_MAX, m.seed)) return fail("the seed is not a 32-bit number");
    if (!number<uint32_t>(f[2], 0, kSecondsPerDay - 1, m.time_of_day)) return fail("the time of day is not 0 to 86399 seconds");
    return true;
  }

  bool input() {
    m.type = Type::Input;
    if (!count(4)) return false;
    if (!number<int64_t>(f[1], 0, kMaxMs, m.ms)) return fail("the input's millisecond is out of range");
    if (f[2] == "down") m.down = true;
    else if (f[2] == "up") m.down = false;
    else return fail("an input is 'down' or 'up', not '" + std::string(f[2]) + "'");
    if (!key_code(f[3], m.code)) return fail("the key '" + std::string(f[3]) + "' is not a make code 1 to 127");
    return true;
  }

  // A horizon alone, or with the digest of the last tick played before it.
  bool horizon() {
    m.type = Type::Horizon;
    // The sizes include the type word: 2 is the horizon alone, 4 adds tick and digest, and 3 would
    // be a tick without its digest.
    if (f.size() != 2 && f.size() != 4)
      return fail("'horizon' takes 1 or 3 fields, not " + std::to_string(f.size() - 1));
    if (!number<int64_t>(f[1], 0, kMaxMs, m.ms)) return fail("the horizon's millisecond is out of range");
    if (f.size() == 2) return true;
    // Gives tick_digest() a place to write. A set `tick` is also what makes body() write the pair.
    m.tick.emplace();
    return tick_digest(f[2], f[3], *m.tick);
  }

  bool digest() {
    m.type = Type::Digest;
    if (!count(3)) return false;
    // Here the tick goes into `ms`; a horizon needs `ms` for its own time and so uses `tick`.
    return tick_digest(f[1], f[2], m.ms);
  }

  bool tick_digest(std::string_view tick, std::string_view digest, int64_t& tick_out) {
    if (!number<int64_t>(tick, 0, kMaxMs, tick_out)) return fail("the tick is out of range");
    if (!hex_digest(digest, m.digest)) return fail("the state digest is not 16 hexadecimal digits");
    return true;
  }

  bool end() {
    m.type = Type::End;
    if (!at_least(2)) return false;
    m.text = rest(f, 1);
    return true;
  }

  // The messages a player sends the others.
  bool player_message() {
    // Hello and the server's own types are not listed, so one of them behind a player's name is
    // reported as unknown.
    const std::string_view t = f[0];
    if (t == "agree") return agree();
    if (t == "start") return start();
    if (t == "input") return input();
    if (t == "horizon") return horizon();
    if (t == "digest") return digest();
    if (t == "end") return end();
    return fail("unknown message '" + std::string(t.substr(0, 24)) + "'");
  }
};

bool well_formed(std::string_view text, size_t limit, std::vector<std::string_view>& fields, std::string& error) {
  // Length is tested first, so the scans below cover at most `limit` bytes.
  if (text.size() > limit) {
    error = "a message of " + std::to_string(text.size()) + " bytes (at most " + std::to_string(limit) + ")";
    return false;
  }
  if (!printable(text)) {
    error = "a message with a character that is not printable ASCII";
    return false;
  }
  if (!split(text, fields)) {
    error = "an empty field (fields are split by single spaces)";
    return false;
  }
  return true;
}

}  // namespace

std::optional<Message> parse_client_message(std::string_view text, std::string& error) {
  std::vector<std::string_view> fields;
  if (!well_formed(text, kMaxClientMessage, fields, error)) return std::nullopt;
  Parser p{fields, error, {}};
  // A line starting with "blue" or "red" matches no type here, so a client cannot put a sender in
  // its own message.
  const bool ok = fields[0] == "hello" ? p.hello() : p.player_message();
  if (!ok) return std::nullopt;
  return p.m;
}

std::optional<Message> parse_server_message(std::string_view text, std::string& error) {
  std::vector<std::string_view> fields;
  if (!well_formed(text, kMaxMessage, fields, error)) return std::nullopt;
  Parser p{fields, error, {}};
  const std::string_view t = fields[0];
  bool ok;
  if (const std::optional<Player> sender = player_field(t)) {
    // Without the name the list has the shape of the sender's own line: "blue input 120 down 72"
    // leaves four fields, the number input() expects.
    const std::vector<std::string_view> message(fields.begin() + 1, fields.end());
    if (message.empty()) {
      error = "a player's name with no message";
      return std::nullopt;
    }
    Parser relayed{message, error, {}};
    if (!relayed.player_message()) return std::nullopt;
    relayed.m.sender = sender;
    return relayed.m;
  }
  if (t == "welcome" || t == "joined") {
    p.m.type = t == "welcome" ? Type::Welcome : Type::Joined;
    ok = p.count(2);
    if (ok) {
      // player_field() returns nothing for "watch" and for a wrong word alike; the next line tells
      // them apart, and an empty `player` then means a watcher.
      p.m.player = player_field(fields[1]);
      if (!p.m.player && fields[1] != "watch") ok = p.fail("the place '" + std::string(fields[1]) + "' is not blue, red or watch");
    }
  } else if (t == "left") {
    p.m.type = Type::Left;
    ok = p.count(2);
    if (ok) {
      p.m.player = player_field(fields[1]);
      if (!p.m.player) ok = p.fail("the player '" + std::string(fields[1]) + "' is not blue or red");
    }
  } else if (t == "refused") {
    p.m.type = Type::Refused;
    ok = p.at_least(2);
    if (ok) p.m.text = rest(fields, 1);
  } else {
    ok = p.fail("unknown message '" + std::string(t.substr(0, 24)) + "'");
  }
  if (!ok) return std::nullopt;
  return p.m;
}

namespace {

std::string key_field(uint16_t code) {
  // The reverse of key_code(): the mask removes the flag, so 328 is written as "e0:72".
  const std::string number = std::to_string(code & 0xFF);
  return (code & kExtendedKey) ? "e0:" + number : number;
}

// Writes the values unchecked. A millisecond above kMaxMs or a reason with two spaces in a row
// would go out as it is and be refused by the receiving parser, so the caller must keep to the
// parser's limits.
std::string body(const Message& m) {
  switch (m.type) {
    case Type::Hello: {
      const char* role = m.role == Role::Host ? "host" : m.role == Role::Join ? "join" : "watch";
      return "hello " + std::to_string(m.protocol) + " " + role + " " + m.room;
    }
    case Type::Welcome: return std::string("welcome ") + (m.player ? player_name(*m.player) : "watch");
    case Type::Joined: return std::string("joined ") + (m.player ? player_name(*m.player) : "watch");
    case Type::Left: return std::string("left ") + player_name(m.player.value_or(Player::Blue));
    case Type::Refused: return "refused " + m.text;
    case Type::Agree: return "agree " + m.text + " " + hex(m.digest) + " " + std::to_string(m.round_trip_ms);
    case Type::Start: return "start " + std::to_string(m.seed) + " " + std::to_string(m.time_of_day);
    case Type::Input:
      return "input " + std::to_string(m.ms) + (m.down ? " down " : " up ") + key_field(m.code);
    case Type::Horizon:
      if (m.tick) return "horizon " + std::to_string(m.ms) + " " + std::to_string(*m.tick) + " " + hex(m.digest);
      return "horizon " + std::to_string(m.ms);
    case Type::Digest: return "digest " + std::to_string(m.ms) + " " + hex(m.digest);
    case Type::End: return "end " + m.text;
  }
  return {};
}

}  // namespace

std::string format_message(const Message& m) {
  if (m.sender) return std::string(player_name(*m.sender)) + " " + body(m);
  return body(m);
}

// The types that can pass are those player_message() parses. A new one must be added in both
// places, or it falls to the default and is not relayed.
bool relayable_from(Type type, Role role) {
  switch (type) {
    case Type::Agree:
    case Type::Input:
    case Type::Horizon:
    case Type::Digest:
    case Type::End: return role != Role::Watch;
    case Type::Start: return role == Role::Host;
    default: return false;
  }
}

const char* player_name(Player p) { return p == Player::Blue ? "blue" : "red"; }

std::optional<Player> player_for(Role role) {
  if (role == Role::Host) return Player::Blue;
  if (role == Role::Join) return Player::Red;
  return std::nullopt;
}

// An earlier result passed as `seed` continues the digest, so data can come in parts: fnv1a("b",
// fnv1a("a")) equals fnv1a("ab"). Empty input returns the seed.
uint64_t fnv1a(std::string_view bytes, uint64_t seed) {
  uint64_t h = seed;
  for (char c : bytes) {
    // Without the cast, a byte of 0x80 or more could be sign-extended into the upper bits, and the
    // digest would depend on the platform's char.
    h ^= static_cast<uint8_t>(c);
    h *= 0x100000001b3ull;
  }
  return h;
}

}  // namespace net
