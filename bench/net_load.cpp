// A load of simulated players for wormpit-server: ROOMS rooms of two players each, every
// player sending horizons at RATE a second for SECONDS, all on one thread. Each horizon
// carries its sending instant, so the other player's end measures the relay's latency. Prints
// the messages sent, received and lost, and the latency's median, 99th percentile and worst.
//
//   net_load URL ROOMS RATE SECONDS

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "wormpit/net/protocol.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = beast::error_code;
using Clock = std::chrono::steady_clock;

namespace {

Clock::time_point g_start;
int64_t micros() { return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - g_start).count(); }

struct Totals {
  uint64_t sent = 0, received = 0, refused = 0;
  std::vector<uint32_t> latency_us;
};

class Player : public std::enable_shared_from_this<Player> {
 public:
  Player(asio::io_context& io, Totals& totals, std::string hello, double rate)
      : ws_(io), timer_(io), totals_(totals), hello_(std::move(hello)),
        period_(std::chrono::microseconds(static_cast<int64_t>(1e6 / rate))) {}

  void start(const tcp::resolver::results_type& endpoints, const std::string& host, std::function<void()> welcomed) {
    welcomed_ = std::move(welcomed);
    beast::get_lowest_layer(ws_).async_connect(endpoints, [self = shared_from_this(), host](error_code ec, auto) {
      if (ec) return self->fail("connect", ec);
      beast::get_lowest_layer(self->ws_).expires_never();
      beast::get_lowest_layer(self->ws_).socket().set_option(tcp::no_delay(true));
      self->ws_.async_handshake(host, "/", [self](error_code ec) {
        if (ec) return self->fail("handshake", ec);
        self->read();
        self->send(self->hello_);
      });
    });
  }

  // Horizons from now to the end, at the rate.
  void play(Clock::time_point end) {
    end_ = end;
    next_ = Clock::now();
    tick();
  }

  bool welcomed() const { return welcome_seen_; }

 private:
  void fail(const char* what, error_code ec) {
    std::fprintf(stderr, "net_load: %s: %s\n", what, ec.message().c_str());
    ++totals_.refused;
  }

  void read() {
    ws_.async_read(buffer_, [self = shared_from_this()](error_code ec, size_t) {
      if (ec) return;
      const std::string text = beast::buffers_to_string(self->buffer_.data());
      self->buffer_.clear();
      self->heard(text);
      self->read();
    });
  }

  void heard(const std::string& text) {
    std::string error;
    const auto m = net::parse_server_message(text, error);
    if (!m) return;
    if (m->type == net::Type::Welcome) {
      welcome_seen_ = true;
      if (welcomed_) welcomed_();
    } else if (m->type == net::Type::Refused) {
      std::fprintf(stderr, "net_load: refused %s\n", m->text.c_str());
      ++totals_.refused;
    } else if (m->type == net::Type::Horizon) {
      ++totals_.received;
      totals_.latency_us.push_back(static_cast<uint32_t>(std::max<int64_t>(0, micros() - m->ms)));
    }
  }

  void tick() {
    if (Clock::now() >= end_) return;
    next_ += period_;
    net::Message h;
    h.type = net::Type::Horizon;
    h.ms = micros();  // the sending instant, rising as a horizon must
    send(net::format_message(h));
    ++totals_.sent;
    timer_.expires_at(next_);
    timer_.async_wait([self = shared_from_this()](error_code ec) {
      if (!ec) self->tick();
    });
  }

  void send(std::string text) {
    queue_.push_back(std::move(text));
    if (queue_.size() == 1) write();
  }

  void write() {
    ws_.text(true);
    ws_.async_write(asio::buffer(queue_.front()), [self = shared_from_this()](error_code ec, size_t) {
      self->queue_.pop_front();
      if (ec) return self->fail("write", ec);
      if (!self->queue_.empty()) self->write();
    });
  }

  websocket::stream<beast::tcp_stream> ws_;
  asio::steady_timer timer_;
  Totals& totals_;
  std::string hello_;
  Clock::duration period_;
  Clock::time_point end_ = Clock::time_point::max(), next_;
  beast::flat_buffer buffer_;
  std::deque<std::string> queue_;
  std::function<void()> welcomed_;
  bool welcome_seen_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: net_load URL ROOMS RATE SECONDS\n");
    return 2;
  }
  const std::string url = argv[1];
  const int rooms = std::atoi(argv[2]);
  const double rate = std::atof(argv[3]);
  const int seconds = std::atoi(argv[4]);
  const std::string authority = url.substr(url.find("//") + 2);
  const std::string host = authority.substr(0, authority.rfind(':')), port = authority.substr(authority.rfind(':') + 1);

  asio::io_context io(1);
  tcp::resolver resolver(io);
  const auto endpoints = resolver.resolve(host, port);
  g_start = Clock::now();
  Totals totals;
  // Everyone plays from the moment the last room is full, for SECONDS, and the last messages
  // have two seconds to arrive.
  std::vector<std::shared_ptr<Player>> players;
  int welcomed = 0;
  asio::steady_timer stop(io);
  auto one_welcomed = [&] {
    if (++welcomed < 2 * rooms) return;
    std::fprintf(stderr, "net_load: %d rooms full after %.2f s\n", rooms, micros() / 1e6);
    const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
    for (auto& p : players) p->play(end);
    stop.expires_at(end + std::chrono::seconds(2));
    stop.async_wait([&io](error_code) { io.stop(); });
  };
  for (int r = 0; r < rooms; ++r) {
    const std::string room = "R" + std::to_string(r);
    auto blue = std::make_shared<Player>(io, totals, "hello 1 host " + room, rate);
    players.push_back(blue);
    blue->start(endpoints, authority, [&, room] {
      auto red = std::make_shared<Player>(io, totals, "hello 1 join " + room, rate);
      players.push_back(red);
      red->start(endpoints, authority, one_welcomed);
      one_welcomed();
    });
  }
  io.run_for(std::chrono::seconds(seconds + 120));
  std::vector<uint32_t>& l = totals.latency_us;
  std::sort(l.begin(), l.end());
  auto at = [&](double q) { return l.empty() ? 0.0 : l[std::min(l.size() - 1, static_cast<size_t>(q * l.size()))] / 1000.0; };
  std::printf("rooms %d, %g horizons a second each, %d s: sent %llu, received %llu, lost %lld, refused %llu\n", rooms,
              rate, seconds, static_cast<unsigned long long>(totals.sent),
              static_cast<unsigned long long>(totals.received),
              static_cast<long long>(totals.sent) - static_cast<long long>(totals.received),
              static_cast<unsigned long long>(totals.refused));
  // A loaded machine wakes the timers late: the rate the players kept, against the one asked.
  std::printf("players sent %.1f horizons a second each\n",
              static_cast<double>(totals.sent) / (2.0 * rooms * seconds));
  std::printf("relay latency: median %.3f ms, p99 %.3f ms, worst %.3f ms\n", at(0.5), at(0.99), at(1.0));
  return totals.sent == totals.received && totals.refused == 0 ? 0 : 1;
}
