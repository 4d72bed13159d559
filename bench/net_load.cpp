// A load of simulated players for wormpit-server: ROOMS rooms of two players each, every
// player sending horizons at RATE a second for SECONDS, one in four with a tick's digest as a
// game in play sends them. The players are spread over THREADS
// threads (8 unless given), each with its own I/O context and one pacing timer for all its
// players, so the load keeps its rate and the server, not the load, is what is measured. Each
// horizon carries its sending instant, so the other player's end measures the relay's latency.
// Prints the messages sent, received and lost, and the latency's median, 99th percentile and
// worst.
//
//   net_load URL ROOMS RATE SECONDS [THREADS]

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "wormpit/net/protocol.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = beast::error_code;
using Clock = std::chrono::steady_clock;

namespace {

// One clock for every thread: a horizon's instant is read by the other player's thread.
Clock::time_point g_start;
int64_t micros() { return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - g_start).count(); }

// A thread's pacing timer wakes this often and sends what is due.
constexpr auto kPacing = std::chrono::milliseconds(1);

// What one thread counted; summed when all are done.
struct Totals {
  uint64_t sent = 0, received = 0, refused = 0;
  std::vector<uint32_t> latency_us;
};

class Player : public std::enable_shared_from_this<Player> {
 public:
  Player(asio::io_context& io, Totals& totals, std::string hello, Clock::duration period)
      : ws_(io), totals_(totals), hello_(std::move(hello)), period_(period) {}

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

  // The first horizon at `first`, then one a period until `end`.
  void play(Clock::time_point first, Clock::time_point end) {
    next_ = first;
    end_ = end;
  }

  // Sends the horizon that is due by `now`, if any; a late thread sends the next one at once,
  // never a burst of the missed ones.
  void pace(Clock::time_point now) {
    if (now < next_ || now >= end_) return;
    next_ = std::max(next_ + period_, now);
    net::Message h;
    h.type = net::Type::Horizon;
    h.ms = micros();  // the sending instant, rising as a horizon must
    // A game in play sends 15.6 digests a second on its 71 horizons.
    if (++horizons_ % 4 == 0) {
      h.tick = horizons_ / 4;
      h.digest = 0x0123456789abcdefu;
    }
    send(net::format_message(h));
    ++totals_.sent;
  }

 private:
  void fail(const char* what, error_code ec) {
    std::fprintf(stderr, "net_load: %s: %s\n", what, ec.message().c_str());
    ++totals_.refused;
  }

  void read() {
    ws_.async_read(buffer_, [self = shared_from_this()](error_code ec, size_t) {
      if (ec) return;
      self->heard(std::string_view(static_cast<const char*>(self->buffer_.data().data()), self->buffer_.size()));
      self->buffer_.clear();
      self->read();
    });
  }

  void heard(std::string_view text) {
    std::string error;
    const auto m = net::parse_server_message(text, error);
    if (!m) return;
    if (m->type == net::Type::Welcome) {
      if (welcomed_) welcomed_();
    } else if (m->type == net::Type::Refused) {
      std::fprintf(stderr, "net_load: refused %s\n", m->text.c_str());
      ++totals_.refused;
    } else if (m->type == net::Type::Horizon) {
      ++totals_.received;
      totals_.latency_us.push_back(static_cast<uint32_t>(std::max<int64_t>(0, micros() - m->ms)));
    }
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
  Totals& totals_;
  std::string hello_;
  Clock::duration period_;
  int64_t horizons_ = 0;
  Clock::time_point next_ = Clock::time_point::max(), end_ = Clock::time_point::min();
  beast::flat_buffer buffer_;
  std::deque<std::string> queue_;
  std::function<void()> welcomed_;
};

std::string hello(const std::string& role, const std::string& room) {
  return "hello " + std::to_string(net::kProtocolVersion) + " " + role + " " + room;
}

// One thread's players, their I/O and their pace.
struct Worker {
  asio::io_context io{1};
  asio::steady_timer pacer{io}, stop{io};
  Totals totals;
  std::vector<std::shared_ptr<Player>> players;
  Clock::time_point end;

  // Every player from `start` to `end`, their first horizons spread over one period so the
  // load is even; the last messages have two seconds to arrive.
  void play(Clock::time_point start, Clock::time_point end_at, Clock::duration period) {
    end = end_at;
    for (size_t i = 0; i < players.size(); ++i)
      players[i]->play(start + period * static_cast<int64_t>(i % 64) / 64, end);
    pace();
    stop.expires_at(end + std::chrono::seconds(2));
    stop.async_wait([this](error_code) { io.stop(); });
  }

  void pace() {
    const Clock::time_point now = Clock::now();
    for (auto& p : players) p->pace(now);
    if (now >= end) return;
    pacer.expires_at(now + kPacing);
    pacer.async_wait([this](error_code ec) {
      if (!ec) pace();
    });
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: net_load URL ROOMS RATE SECONDS [THREADS]\n");
    return 2;
  }
  const std::string url = argv[1];
  const int rooms = std::atoi(argv[2]);
  const double rate = std::atof(argv[3]);
  const int seconds = std::atoi(argv[4]);
  const int threads = argc == 6 ? std::atoi(argv[5]) : 8;
  if (rooms < 1 || rate <= 0 || seconds < 1 || threads < 1) {
    std::fprintf(stderr, "net_load: ROOMS, RATE, SECONDS and THREADS are positive numbers\n");
    return 2;
  }
  const std::string authority = url.substr(url.find("//") + 2);
  const std::string host = authority.substr(0, authority.rfind(':')), port = authority.substr(authority.rfind(':') + 1);
  const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));

  std::vector<std::unique_ptr<Worker>> workers;
  for (int t = 0; t < threads; ++t) workers.push_back(std::make_unique<Worker>());
  asio::io_context resolving;
  const auto endpoints = tcp::resolver(resolving).resolve(host, port);
  g_start = Clock::now();
  // Everyone plays from the moment the last room is full, for SECONDS.
  std::atomic<int> welcomed{0};
  auto one_welcomed = [&] {
    if (++welcomed < 2 * rooms) return;
    std::fprintf(stderr, "net_load: %d rooms full after %.2f s on %d threads\n", rooms, micros() / 1e6, threads);
    const Clock::time_point start = Clock::now(), end = start + std::chrono::seconds(seconds);
    for (auto& w : workers) asio::post(w->io, [&w = *w, start, end, period] { w.play(start, end, period); });
  };
  // Both players of a room on one thread, the rooms dealt out in turn.
  for (int r = 0; r < rooms; ++r) {
    Worker& w = *workers[static_cast<size_t>(r % threads)];
    const std::string room = "R" + std::to_string(r);
    auto blue = std::make_shared<Player>(w.io, w.totals, hello("host", room), period);
    w.players.push_back(blue);
    blue->start(endpoints, authority, [&, room] {
      auto red = std::make_shared<Player>(w.io, w.totals, hello("join", room), period);
      w.players.push_back(red);
      red->start(endpoints, authority, one_welcomed);
      one_welcomed();
    });
  }
  std::vector<std::thread> running;
  for (auto& w : workers) running.emplace_back([&w = *w, seconds] { w.io.run_for(std::chrono::seconds(seconds + 120)); });
  for (std::thread& t : running) t.join();

  Totals all;
  for (auto& w : workers) {
    all.sent += w->totals.sent;
    all.received += w->totals.received;
    all.refused += w->totals.refused;
    all.latency_us.insert(all.latency_us.end(), w->totals.latency_us.begin(), w->totals.latency_us.end());
  }
  std::vector<uint32_t>& l = all.latency_us;
  std::sort(l.begin(), l.end());
  auto at = [&](double q) { return l.empty() ? 0.0 : l[std::min(l.size() - 1, static_cast<size_t>(q * l.size()))] / 1000.0; };
  std::printf("rooms %d, %g horizons a second each, %d s, %d threads: sent %llu, received %llu, lost %lld, refused %llu\n",
              rooms, rate, seconds, threads, static_cast<unsigned long long>(all.sent),
              static_cast<unsigned long long>(all.received),
              static_cast<long long>(all.sent) - static_cast<long long>(all.received),
              static_cast<unsigned long long>(all.refused));
  // A loaded machine wakes the timers late: the rate the players kept, against the one asked.
  std::printf("players sent %.1f horizons a second each\n", static_cast<double>(all.sent) / (2.0 * rooms * seconds));
  std::printf("relay latency: median %.3f ms, p99 %.3f ms, worst %.3f ms\n", at(0.5), at(0.99), at(1.0));
  return all.sent == all.received && all.refused == 0 ? 0 : 1;
}
