// The server's reader of what clients send, from any bytes: it never fails but with a reason,
// and what it takes it writes back byte for byte (one spelling a message), so a message the
// server passes on reads the same at the other end.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "wormpit/net/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto message = net::parse_client_message(text, error);
  if (!message) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (net::format_message(*message) != text) std::abort();
  if (message->type != net::Type::Hello && !net::relayable_from(message->type, net::Role::Host)) std::abort();
  // What the server passes on, with its sender, reads back as the same message.
  net::Message relayed = *message;
  relayed.sender = net::Player::Red;
  const std::string passed = net::format_message(relayed);
  if (message->type != net::Type::Hello) {
    const auto read = net::parse_server_message(passed, error);
    if (!read || net::format_message(*read) != passed) std::abort();
  }
  return 0;
}
