// The client's connection to the server: a WebSocket of text messages, ws:// or wss://. Its
// I/O runs only when the program asks (poll), on the program's own thread, so received
// messages come in at the program's waits and never between them.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace netplay {

class Link {
 public:
  Link();
  ~Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // Connects to `url` ("ws://HOST:PORT/PATH", "wss://..."; the port defaults to 80 or 443),
  // giving up after `timeout_ms`. A wss:// server's certificate is checked against the
  // system's authorities (SSL_CERT_FILE names another file of them) and the host's name. On a
  // fault returns false with `error` naming the server and the reason.
  bool connect(const std::string& url, int timeout_ms, std::string& error);

  // Queues a message; sent as the connection allows, in order.
  void send(const std::string& text);

  // Runs the connection's I/O for at most `wait_ms` (0: what is ready) and returns the
  // messages that came, in order; it returns as soon as one came.
  std::vector<std::string> poll(int wait_ms);

  // The round trip to the server in ms, by WebSocket pings (the median of `samples`), or -1
  // when no answer came within `timeout_ms` a ping.
  int round_trip_ms(int samples, int timeout_ms);

  // Whether the connection is up; once it is not, why (the server closed it, the network
  // failed).
  bool connected() const;
  const std::string& closed_reason() const;

  // Closes the connection after what was queued has gone (at most `timeout_ms`).
  void close(int timeout_ms);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The parts of a server's URL; false with `error` when it is not ws:// or wss://.
struct ServerUrl {
  bool tls = false;
  std::string host;
  std::string port;
  std::string path = "/";
};
bool parse_server_url(const std::string& url, ServerUrl& out, std::string& error);

}  // namespace netplay
