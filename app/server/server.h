// The server's network side: WebSocket connections (and, with --web, the page's files) over
// plain TCP or TLS, all on the one thread that runs the I/O context.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/server/rooms.h"

namespace server {

struct ServerOptions {
  std::string bind = "127.0.0.1";
  uint16_t port = 8460;
  std::optional<std::string> web_dir;
  std::optional<std::string> tls_cert, tls_key;
  Limits limits;
};

// The largest message the transport reads at all: anything longer ends its connection. A
// message under it but over the schema's limit is dropped without disturbing the room.
inline constexpr size_t kReadMax = 64 * 1024;

class Server {
 public:
  explicit Server(const ServerOptions& options);
  ~Server();
  // Binds and listens; fails with a message naming the address, the file or the reason.
  bool start(std::string& error);
  // The address it listens on, as a client names it ("ws://127.0.0.1:8460").
  std::string url() const;
  // Serves until SIGINT or SIGTERM.
  void run();

  // The state its connections share, known only to server.cpp.
  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace server
