/*
 * Runs the server's network traffic on one Asio I/O context: it accepts TCP connections, adds TLS
 * when a certificate is set, answers HTTP requests and turns an upgrade request into a WebSocket.
 * An accepted socket starts in an HttpConnection, and at the upgrade its stream moves into a
 * Socket, which hands texts to Rooms; Rooms sends and closes through Impl by peer id. Completion
 * handlers hold a shared_ptr to their connection, which keeps it alive while an operation is
 * pending. One thread runs all handlers, so Impl's state needs no locks. start() must succeed
 * before url() or run() is called.
 */
#include "app/server/server.h"

#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <deque>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "app/server/web_files.h"

namespace server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using error_code = beast::error_code;

namespace {

// A connection whose writes wait longer than this many messages does not keep up: it is
// closed, so one slow reader cannot hold the server's memory.
constexpr size_t kMaxQueued = 4096;
constexpr auto kHttpTimeout = std::chrono::seconds(30);
// A peer silent for half of this is pinged; one still silent after all of it is gone, however
// quiet its game.
constexpr int64_t kIdleTimeoutMs = 10000;
constexpr size_t kMaxRequestHeader = 8 * 1024;

using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

class Connection {
 public:
  virtual ~Connection() = default;
  virtual void send(const Text& text) = 0;
  virtual void close() = 0;
  // Called about once a second: pings a quiet peer, drops a silent one.
  virtual void keep_alive(int64_t now_ms) = 0;
};

}  // namespace

struct Server::Impl : Outbox {
  explicit Impl(const ServerOptions& o)
      : options(o), rooms(*this, o.limits), acceptor(io), expiry(io), signals(io, SIGINT, SIGTERM),
        started(std::chrono::steady_clock::now()) {}

  // Counted from the server's construction on the steady clock, so a change of the system's time
  // cannot expire rooms or connections.
  int64_t now_ms() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  }

  void send(PeerId peer, const Text& text) override {
    if (const auto it = connections.find(peer); it != connections.end()) it->second->send(text);
  }
  void close(PeerId peer) override {
    if (const auto it = connections.find(peer); it != connections.end()) {
      // The map may hold the last lasting reference, and erasing it must not destroy the
      // connection before close() is called. With the entry gone, later sends to this id find
      // nothing.
      std::shared_ptr<Connection> keep = it->second;
      connections.erase(it);
      closing.push_back(keep);
      keep->close();
    }
  }
  // The transport's side of a connection that ended by itself.
  void ended(PeerId peer) {
    // A failed read and a failed write may both come here for one connection. The second call does
    // nothing, as both the erase and rooms.closed() ignore an id they do not know.
    connections.erase(peer);
    rooms.closed(peer);
  }

  void accept();
  void expire_every_second();

  ServerOptions options;
  Rooms rooms;
  // Declared before the acceptor, timer and signal set, which are built on it: members are made in
  // this order and destroyed in reverse.
  asio::io_context io{1};
  tcp::acceptor acceptor;
  asio::steady_timer expiry;
  asio::signal_set signals;
  std::optional<ssl::context> tls;
  WebFiles web;
  std::unordered_map<PeerId, std::shared_ptr<Connection>> connections;
  // Connections closed by the server, while their last messages go: a peer that stops reading
  // cannot keep one forever.
  std::vector<std::weak_ptr<Connection>> closing;
  // Ids count up and are not given out again, so a late call for an ended peer cannot reach a
  // newer one.
  PeerId next_peer = 1;
  std::chrono::steady_clock::time_point started;
};

namespace {

template <class Stream>
constexpr bool kTls = std::is_same_v<Stream, TlsStream>;

// One player's or watcher's WebSocket.
template <class Stream>
class Socket : public Connection, public std::enable_shared_from_this<Socket<Stream>> {
 public:
  Socket(Stream&& stream, Server::Impl& server, PeerId id) : ws_(std::move(stream)), server_(server), id_(id) {}

  void accept(http::request<http::string_body> request) {
    // The HTTP deadline set on this stream would otherwise go on running and cut off the
    // WebSocket.
    beast::get_lowest_layer(ws_).expires_never();
    // Each message goes out at once rather than waiting to fill a packet.
    error_code ignored;
    beast::get_lowest_layer(ws_).socket().set_option(tcp::no_delay(true), ignored);
    // The stream's own idle timer would be set again at every message read; keep_alive, once
    // a second, does its work instead.
    websocket::stream_base::timeout timeout = websocket::stream_base::timeout::suggested(beast::role_type::server);
    timeout.idle_timeout = websocket::stream_base::none();
    timeout.keep_alive_pings = false;
    ws_.set_option(timeout);
    ws_.read_message_max(kReadMax);
    // A pong, or a ping of the peer's own, says it is there as a message does.
    ws_.control_callback([this](websocket::frame_type, beast::string_view) { heard_ms_ = server_.now_ms(); });
    // The peer enters connections and rooms only once the upgrade is done, so a failed one leaves
    // nothing to undo.
    ws_.async_accept(request, [self = this->shared_from_this()](error_code ec) {
      if (ec) return;
      // Set before the connection enters the map: left at zero, keep_alive() would take the
      // server's whole running time for silence and drop the peer.
      self->heard_ms_ = self->server_.now_ms();
      self->server_.connections[self->id_] = self;
      self->server_.rooms.open(self->id_, self->server_.now_ms());
      self->read();
    });
  }

  void send(const Text& text) override {
    if (closing_) return;
    if (queue_.size() >= kMaxQueued) {
      server_.close(id_);
      return;
    }
    queue_.push_back(text);
    // One write may be in flight at a time. The front of the queue is the message being written,
    // so a size of 1 means nothing was under way; otherwise the write's handler goes on to the
    // next.
    if (queue_.size() == 1) write();
  }

  void close() override {
    if (closing_) return;
    // From now on send() adds nothing, so the queue can only drain. If it is not empty, the
    // handler in write() calls close_now() after the last message, which is how a refusal's reason
    // arrives before the close.
    closing_ = true;
    if (queue_.empty()) close_now();
  }

  void keep_alive(int64_t now_ms) override {
    // With checks about a second apart, a quiet peer is pinged after 5 to 6 seconds, and its pong
    // sets heard_ms_ anew. Without an answer the socket is closed after 10 to 11.
    const int64_t silent_ms = now_ms - heard_ms_;
    if (silent_ms >= kIdleTimeoutMs) {
      // The pending read and write fail, which ends the connection as any failure does.
      error_code ignored;
      beast::get_lowest_layer(ws_).socket().close(ignored);
    } else if (silent_ms >= kIdleTimeoutMs / 2 && !pinging_ && !closing_) {
      // A stream allows one ping in flight, so the flag holds back the next until this one has
      // been written.
      pinging_ = true;
      ws_.async_ping({}, [self = this->shared_from_this()](error_code) { self->pinging_ = false; });
    }
  }

 private:
  void read() {
    ws_.async_read(buffer_, [self = this->shared_from_this()](error_code ec, size_t) { self->on_read(ec); });
  }

  void on_read(error_code ec) {
    if (ec) {
      // When closing_ is set the server ended the connection itself and Impl::close() has already
      // taken it out of the map.
      if (!closing_) server_.ended(id_);
      return;
    }
    const int64_t now = server_.now_ms();
    heard_ms_ = now;
    // The view points into buffer_ and holds until the clear below, so whatever keeps the text has
    // to copy it, as Rooms::relay() does.
    const std::string_view text(static_cast<const char*>(buffer_.data().data()), buffer_.size());
    if (!ws_.got_text() || text.size() > net::kMaxClientMessage) server_.rooms.oversized(id_, now);
    else server_.rooms.message(id_, text, now);
    buffer_.clear();
    // Handling the message may have closed this connection, for example by a refusal; then no
    // further read is started.
    if (!closing_) read();
  }

  void write() {
    ws_.text(true);
    // The write uses the string's memory without copying it, so the message stays at the front of
    // the queue until the handler pops it.
    ws_.async_write(asio::buffer(*queue_.front()), [self = this->shared_from_this()](error_code ec, size_t) {
      self->queue_.pop_front();
      if (ec) {
        if (!self->closing_) self->server_.ended(self->id_);
        self->queue_.clear();
        return;
      }
      if (!self->queue_.empty()) self->write();
      else if (self->closing_) self->close_now();
    });
  }

  void close_now() {
    // The handler is empty but holds self, so the Socket lives until the closing handshake ends.
    // After that its weak pointer in Impl::closing expires.
    ws_.async_close(websocket::close_code::normal, [self = this->shared_from_this()](error_code) {});
  }

  websocket::stream<Stream> ws_;
  beast::flat_buffer buffer_;
  std::deque<Text> queue_;
  bool closing_ = false;
  bool pinging_ = false;
  int64_t heard_ms_ = 0;
  Server::Impl& server_;
  PeerId id_;
};

// A connection before it is a WebSocket: the TLS handshake, then HTTP requests (the page's
// files with --web) until one asks for the upgrade.
template <class Stream>
class HttpConnection : public std::enable_shared_from_this<HttpConnection<Stream>> {
 public:
  template <class... Args>
  HttpConnection(Server::Impl& server, Args&&... args) : stream_(std::forward<Args>(args)...), server_(server) {}

  void start() {
    // This deadline covers the TLS handshake; read() sets a new one for each request.
    beast::get_lowest_layer(stream_).expires_after(kHttpTimeout);
    if constexpr (kTls<Stream>) {
      stream_.async_handshake(ssl::stream_base::server, [self = this->shared_from_this()](error_code ec) {
        if (!ec) self->read();
      });
    } else {
      read();
    }
  }

 private:
  void read() {
    // A parser reads one message, so each request gets a new one. buffer_ stays, as it may already
    // hold the start of the next request.
    parser_.emplace();
    parser_->header_limit(kMaxRequestHeader);
    // A request that carries a body fails the read, and the connection is shut down without an
    // answer.
    parser_->body_limit(0);
    beast::get_lowest_layer(stream_).expires_after(kHttpTimeout);
    http::async_read(stream_, buffer_, *parser_, [self = this->shared_from_this()](error_code ec, size_t) {
      if (ec) return self->shutdown();
      self->answer(self->parser_->release());
    });
  }

  void answer(http::request<http::string_body> request) {
    if (websocket::is_upgrade(request)) {
      const PeerId id = server_.next_peer++;
      // The stream moves to the Socket and no operation is started here, so this HttpConnection
      // goes away once its handler returns.
      std::make_shared<Socket<Stream>>(std::move(stream_), server_, id)->accept(std::move(request));
      return;
    }
    std::optional<std::string> file;
    if (server_.options.web_dir && request.method() == http::verb::get) {
      const beast::string_view target = request.target();
      file = server_.web.resolve(std::string_view(target.data(), target.size()));
    }
    // With a web folder, whatever cannot be served is "not found", including methods other than
    // GET. Without one, a plain HTTP request is told that the server speaks WebSocket.
    if (!file) return refuse(request, server_.options.web_dir ? http::status::not_found : http::status::bad_request);
    http::file_body::value_type body;
    error_code ec;
    body.open(file->c_str(), beast::file_mode::scan, ec);
    if (ec) return refuse(request, http::status::not_found);
    auto response = std::make_shared<http::response<http::file_body>>(
        std::piecewise_construct, std::make_tuple(std::move(body)), std::make_tuple(http::status::ok, request.version()));
    response->set(http::field::content_type, WebFiles::content_type(*file));
    response->set("X-Content-Type-Options", "nosniff");
    response->keep_alive(request.keep_alive());
    // Sets Content-Length from the body, which therefore has to be in place. On a connection that
    // stays open, the client needs it to tell where the answer ends.
    response->prepare_payload();
    send(response);
  }

  void refuse(const http::request<http::string_body>& request, http::status status) {
    auto response = std::make_shared<http::response<http::string_body>>(status, request.version());
    response->set(http::field::content_type, "text/plain; charset=utf-8");
    response->body() = status == http::status::not_found ? "not found\n" : "this server speaks WebSocket\n";
    response->keep_alive(request.keep_alive());
    response->prepare_payload();
    send(response);
  }

  template <class Response>
  void send(const std::shared_ptr<Response>& response) {
    // async_write keeps a reference to the response, so the handler's copy of the pointer holds it
    // until the last byte is written. Then the next request is read, or the connection is shut
    // down if it is not to be kept.
    http::async_write(stream_, *response, [self = this->shared_from_this(), response](error_code ec, size_t) {
      if (ec || !response->keep_alive()) return self->shutdown();
      self->read();
    });
  }

  void shutdown() {
    if constexpr (kTls<Stream>) {
      stream_.async_shutdown([self = this->shared_from_this()](error_code) {});
    } else {
      error_code ec;
      stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    }
  }

  Stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  Server::Impl& server_;
};

}  // namespace

void Server::Impl::accept() {
  acceptor.async_accept([this](error_code ec, tcp::socket socket) {
    if (!ec) {
      if (tls) std::make_shared<HttpConnection<TlsStream>>(*this, std::move(socket), *tls)->start();
      else std::make_shared<HttpConnection<PlainStream>>(*this, std::move(socket))->start();
    }
    // The signal handler closes the acceptor, which ends this chain of accepts.
    if (acceptor.is_open()) accept();
  });
}

void Server::Impl::expire_every_second() {
  expiry.expires_after(std::chrono::seconds(1));
  expiry.async_wait([this](error_code ec) {
    // A cancelled wait ends the chain; otherwise the timer is set again after the work, so the
    // rounds are slightly more than a second apart.
    if (ec) return;
    const int64_t now = now_ms();
    // Runs before the loop because it can remove connections. keep_alive() does not: closing a
    // socket makes pending operations fail, and their handlers run later, not inside this loop.
    rooms.expire(now);
    for (const auto& [id, connection] : connections) connection->keep_alive(now);
    // Connections being closed are out of the map, so their silence is checked here, and those
    // already destroyed are taken off the list.
    std::erase_if(closing, [now](const std::weak_ptr<Connection>& c) {
      const std::shared_ptr<Connection> alive = c.lock();
      if (alive) alive->keep_alive(now);
      return !alive;
    });
    expire_every_second();
  });
}

Server::Server(const ServerOptions& options) : impl_(std::make_unique<Impl>(options)) {}
// Defined here because unique_ptr needs the whole of Impl to destroy it, and the header only
// declares it.
Server::~Server() = default;

bool Server::start(std::string& error) {
  Impl& s = *impl_;
  const ServerOptions& o = s.options;
  // The folder, certificate and key are checked before the port is opened, so a bad option fails
  // without the server ever having listened.
  if (o.web_dir && !s.web.open(*o.web_dir, error)) return false;
  if (o.tls_cert) {
    s.tls.emplace(ssl::context::tls_server);
    // With these switched off, TLS 1.2 and later remain.
    s.tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                       ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    error_code ec;
    s.tls->use_certificate_chain_file(*o.tls_cert, ec);
    if (ec) {
      error = "--tls-cert " + *o.tls_cert + ": not a readable PEM certificate chain (" + ec.message() + ")";
      return false;
    }
    // Loaded after the certificate, so OpenSSL can compare the two and a key that belongs to
    // another certificate fails here.
    s.tls->use_private_key_file(*o.tls_key, ssl::context::pem, ec);
    if (ec) {
      error = "--tls-key " + *o.tls_key + ": not a readable PEM private key for the certificate (" + ec.message() + ")";
      return false;
    }
  }
  error_code ec;
  // Takes a numeric address only: "localhost" is an error, as no name is looked up.
  const asio::ip::address address = asio::ip::make_address(o.bind, ec);
  if (ec) {
    error = "--bind " + o.bind + ": not an IP address";
    return false;
  }
  const tcp::endpoint endpoint(address, o.port);
  s.acceptor.open(endpoint.protocol(), ec);
  // Each step runs only if those before it succeeded, so ec keeps the first failure for the
  // message. reuse_address lets a restarted server bind while old connections on the port are
  // still winding down.
  if (!ec) s.acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) s.acceptor.bind(endpoint, ec);
  if (!ec) s.acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    error = "cannot listen on " + o.bind + " port " + std::to_string(o.port) + ": " + ec.message();
    return false;
  }
  return true;
}

std::string Server::url() const {
  const tcp::endpoint local = impl_->acceptor.local_endpoint();
  const std::string host = local.address().is_v6() ? "[" + local.address().to_string() + "]" : local.address().to_string();
  return std::string(impl_->tls ? "wss://" : "ws://") + host + ":" + std::to_string(local.port());
}

void Server::run() {
  Impl& s = *impl_;
  // Runs as an ordinary handler on the I/O thread, so it may touch the acceptor and timer. Signals
  // have been caught since Impl was built, and one that came earlier is delivered to this wait.
  s.signals.async_wait([&s](error_code, int) {
    s.acceptor.close();
    s.expiry.cancel();
    // Makes run() return without waiting for open connections: messages still queued are not sent.
    s.io.stop();
  });
  s.accept();
  s.expire_every_second();
  s.io.run();
}

}  // namespace server
