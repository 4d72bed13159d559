/*
 * Drives one WebSocket connection on the calling thread: handlers run only while a Link method
 * runs the io_context. connect() starts one asynchronous step after another, from name lookup to
 * the WebSocket handshake, and waits for each through run_until() and the shared step fields.
 * After that a read stays outstanding and fills `incoming` for poll(), while send() feeds
 * `outgoing`, which is written one message at a time. A failed read or write goes to fail(), which
 * marks the link down.
 */
#include "wormpit/netplay/link.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <algorithm>
#include <chrono>
#include <deque>
#include <optional>

namespace netplay {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using error_code = beast::error_code;
using Clock = std::chrono::steady_clock;

struct Link::Impl {
  using Plain = websocket::stream<beast::tcp_stream>;
  using Secure = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

  // The two streams are different types, so `f` is a generic lambda compiled for both. Before
  // either exists, nothing is called.
  template <class F>
  void with_stream(F f) {
    if (plain) f(*plain);
    else if (secure) f(*secure);
  }

  // Runs handlers until `done` or the deadline; false on the deadline.
  bool run_until(const bool& done, Clock::time_point deadline) {
    while (!done && Clock::now() < deadline) {
      // An io_context that ran out of work stays stopped and would return at once without this.
      io.restart();
      if (io.run_one_until(deadline) == 0 && io.stopped()) break;  // nothing left to wait for
    }
    return done;
  }

  void fail(const std::string& why) {
    // The first reason stays: a dropped connection can end both the read and a pending write, and
    // the second error would hide the cause.
    if (!up && !reason.empty()) return;
    up = false;
    reason = why;
  }

  void read() {
    with_stream([this](auto& ws) {
      ws.async_read(buffer, [this](error_code ec, size_t) {
        if (ec) {
          fail(ec == websocket::error::closed ? "the server closed the connection" : ec.message());
          return;
        }
        incoming.push_back(beast::buffers_to_string(buffer.data()));
        buffer.clear();
        // Keeps a read outstanding while the link is up. Pongs depend on it too, since Beast
        // handles control frames during a read.
        read();
      });
    });
  }

  void write_next() {
    if (outgoing.empty() || !up) return;
    // Beast permits one message write at a time; while this is set, send() only queues.
    writing = true;
    with_stream([this](auto& ws) {
      ws.text(true);
      // The write uses the string's own memory, so it stays at the front until the handler pops
      // it. A push_back by send() does not move a deque's elements.
      ws.async_write(asio::buffer(outgoing.front()), [this](error_code ec, size_t) {
        writing = false;
        outgoing.pop_front();
        if (ec) return fail(ec.message());
        write_next();
      });
    });
  }

  template <class Stream>
  void handshake(Stream& ws, const ServerUrl& u) {
    ws.set_option(websocket::stream_base::decorator([](websocket::request_type& r) {
      r.set(beast::http::field::user_agent, "wormpit");
    }));
    ws.async_handshake(u.host + ":" + u.port, u.path, [this](error_code ec) {
      step_result = ec;
      step_done = true;
    });
  }

  // Members are destroyed in reverse order: `io` comes first to outlive the resolver and the
  // streams, and `tls` comes before `secure`, which refers to it.
  asio::io_context io{1};
  tcp::resolver resolver{io};
  tcp::resolver::results_type endpoints;
  bool step_done = false;
  error_code step_result;
  std::optional<ssl::context> tls;
  std::unique_ptr<Plain> plain;
  std::unique_ptr<Secure> secure;
  beast::flat_buffer buffer;
  std::deque<std::string> outgoing;
  std::vector<std::string> incoming;
  bool up = false;
  bool writing = false;
  bool pong = false;
  std::string reason;
};

Link::Link() : impl_(std::make_unique<Impl>()) {}
// Defined here because deleting Impl needs its complete type.
Link::~Link() = default;

bool Link::connect(const std::string& url, int timeout_ms, std::string& error) {
  Impl& s = *impl_;
  ServerUrl u;
  if (!parse_server_url(url, u, error)) return false;
  // One deadline covers all the steps together.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // What the steps' handlers write lives in the link, since a handler can still run after a
  // step has timed out.
  bool& done = s.step_done;
  error_code& result = s.step_result;
  done = false;
  s.resolver.async_resolve(u.host, u.port, [&s](error_code ec, tcp::resolver::results_type r) {
    s.step_result = ec;
    s.endpoints = r;
    s.step_done = true;
  });
  auto fault = [&](const std::string& what) {
    error = "cannot reach the server " + url + ": " + what;
    return false;
  };
  if (!s.run_until(done, deadline)) return fault("no answer in " + std::to_string(timeout_ms / 1000) + " s");
  if (result) return fault(result.message());

  beast::tcp_stream* socket;
  if (u.tls) {
    s.tls.emplace(ssl::context::tls_client);
    s.tls->set_default_verify_paths();
    s.tls->set_verify_mode(ssl::verify_peer);
    s.secure = std::make_unique<Impl::Secure>(s.io, *s.tls);
    // Sent in the TLS handshake, so a server with several names can pick the matching certificate.
    SSL_set_tlsext_host_name(s.secure->next_layer().native_handle(), u.host.c_str());
    // verify_peer checks the chain up to a known authority; this checks that the certificate names
    // this host.
    s.secure->next_layer().set_verify_callback(ssl::host_name_verification(u.host));
    socket = &beast::get_lowest_layer(*s.secure);
  } else {
    s.plain = std::make_unique<Impl::Plain>(s.io);
    socket = &beast::get_lowest_layer(*s.plain);
  }
  done = false;
  socket->expires_at(deadline);
  socket->async_connect(s.endpoints, [&s](error_code ec, const tcp::endpoint&) {
    s.step_result = ec;
    s.step_done = true;
  });
  // The socket itself expires at the deadline and ends the step with a timeout error. The extra
  // 100 ms lets that handler run, so its message can be reported.
  if (!s.run_until(done, deadline + std::chrono::milliseconds(100)) || result)
    return fault(result ? result.message() : "no answer");
  if (s.secure) {
    done = false;
    s.secure->next_layer().async_handshake(ssl::stream_base::client, [&s](error_code ec) {
      s.step_result = ec;
      s.step_done = true;
    });
    if (!s.run_until(done, deadline + std::chrono::milliseconds(100)) || result)
      return fault("TLS: " + (result ? result.message() : std::string("no answer")));
  }
  done = false;
  s.with_stream([&](auto& ws) { s.handshake(ws, u); });
  if (!s.run_until(done, deadline + std::chrono::milliseconds(100)) || result)
    return fault(result ? result.message() : "no answer");
  // The deadline for connecting would otherwise still cut off later reads and writes.
  socket->expires_never();
  // A key goes out the moment it is made, not when a packet fills.
  error_code ignored;
  socket->socket().set_option(tcp::no_delay(true), ignored);
  s.with_stream([&s](auto& ws) {
    ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
    ws.control_callback([&s](websocket::frame_type kind, beast::string_view) {
      if (kind == websocket::frame_type::pong) s.pong = true;
    });
  });
  s.up = true;
  s.read();
  return true;
}

void Link::send(const std::string& text) {
  Impl& s = *impl_;
  // Text for a link that is down is dropped without an error.
  if (!s.up) return;
  s.outgoing.push_back(text);
  if (!s.writing) s.write_next();
  // Sent now rather than at the next poll, so an input goes out the moment it is made.
  s.io.restart();
  // Messages that arrive during this run stay in `incoming` for the next poll().
  s.io.poll();
}

std::vector<std::string> Link::poll(int wait_ms) {
  Impl& s = *impl_;
  s.io.restart();
  s.io.poll();
  // Waits only if the first pass brought nothing. Messages that came before a drop are still
  // returned, as `up` governs only the waiting.
  if (s.incoming.empty() && wait_ms > 0 && s.up) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(wait_ms);
    while (s.incoming.empty() && s.up && Clock::now() < deadline) {
      s.io.restart();
      if (s.io.run_one_until(deadline) == 0) break;
    }
  }
  std::vector<std::string> out;
  out.swap(s.incoming);
  return out;
}

int Link::round_trip_ms(int samples, int timeout_ms) {
  Impl& s = *impl_;
  std::vector<int> times;
  for (int i = 0; i < samples && s.up; ++i) {
    // A ping goes as a write does: after what is queued.
    while (s.writing && s.up) {
      s.io.restart();
      s.io.run_one_for(std::chrono::milliseconds(timeout_ms));
    }
    s.pong = false;
    const Clock::time_point sent = Clock::now();
    // Claims the write slot for the ping: send() only queues meanwhile, and the ping's handler
    // restarts the queue.
    s.writing = true;
    s.with_stream([&s](auto& ws) {
      ws.async_ping({}, [&s](error_code ec) {
        s.writing = false;
        if (ec) return s.fail(ec.message());
        s.write_next();
      });
    });
    if (!s.run_until(s.pong, sent + std::chrono::milliseconds(timeout_ms))) return -1;
    times.push_back(static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sent).count() / 1000));
  }
  if (times.empty()) return -1;
  std::sort(times.begin(), times.end());
  // For an even count this is the upper of the middle two: four samples give index 2.
  return times[times.size() / 2];
}

bool Link::connected() const { return impl_->up; }
const std::string& Link::closed_reason() const { return impl_->reason; }

void Link::close(int timeout_ms) {
  Impl& s = *impl_;
  if (!s.up) return;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // A finished write starts the next one in the same handler, so `writing` stays false only once
  // the queue is empty or the link has failed.
  while (s.writing && Clock::now() < deadline) {
    s.io.restart();
    s.io.run_one_until(deadline);
  }
  s.step_done = false;
  s.with_stream([&s](auto& ws) {
    ws.async_close(websocket::close_code::normal, [&s](error_code) { s.step_done = true; });
  });
  s.run_until(s.step_done, deadline);
  s.up = false;
  // The outstanding read may have ended during the close and set its own reason, which is kept.
  if (s.reason.empty()) s.reason = "closed";
}

}  // namespace netplay
