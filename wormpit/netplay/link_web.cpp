// The client's connection in a page: the browser's WebSocket through emscripten's API. The
// browser runs the socket between the program's waits (the page yields to it while the
// program sleeps), so a poll that waits sleeps in small steps until a message has come.
#include <emscripten/emscripten.h>
#include <emscripten/websocket.h>

#include <chrono>
#include <string>
#include <vector>

#include "wormpit/netplay/link.h"

namespace netplay {

using Clock = std::chrono::steady_clock;

struct Link::Impl {
  EMSCRIPTEN_WEBSOCKET_T socket = 0;
  bool opened = false, up = false, failed = false;
  std::vector<std::string> incoming;
  std::string reason;

  static EM_BOOL on_open(int, const EmscriptenWebSocketOpenEvent*, void* self) {
    static_cast<Impl*>(self)->opened = static_cast<Impl*>(self)->up = true;
    return EM_TRUE;
  }
  static EM_BOOL on_message(int, const EmscriptenWebSocketMessageEvent* e, void* self) {
    // Text arrives with a terminating NUL counted in numBytes.
    if (e->isText && e->numBytes > 0)
      static_cast<Impl*>(self)->incoming.emplace_back(reinterpret_cast<const char*>(e->data), e->numBytes - 1);
    return EM_TRUE;
  }
  static EM_BOOL on_error(int, const EmscriptenWebSocketErrorEvent*, void* self) {
    Impl& s = *static_cast<Impl*>(self);
    s.failed = true;
    if (s.reason.empty()) s.reason = "the connection failed";
    return EM_TRUE;
  }
  static EM_BOOL on_close(int, const EmscriptenWebSocketCloseEvent* e, void* self) {
    Impl& s = *static_cast<Impl*>(self);
    s.up = false;
    s.failed = true;
    if (s.reason.empty()) s.reason = e->wasClean ? "the server closed the connection" : "the connection was lost";
    return EM_TRUE;
  }
  // Lets the browser run its events for `ms`.
  static void yield(int ms) { emscripten_sleep(static_cast<unsigned>(ms)); }
};

Link::Link() : impl_(std::make_unique<Impl>()) {}
Link::~Link() {
  if (impl_->socket > 0) emscripten_websocket_delete(impl_->socket);
}

bool Link::connect(const std::string& url, int timeout_ms, std::string& error) {
  Impl& s = *impl_;
  ServerUrl parts;
  if (!parse_server_url(url, parts, error)) return false;
  EmscriptenWebSocketCreateAttributes attributes;
  emscripten_websocket_init_create_attributes(&attributes);
  attributes.url = url.c_str();
  attributes.createOnMainThread = EM_TRUE;
  s.socket = emscripten_websocket_new(&attributes);
  if (s.socket <= 0) {
    error = "cannot reach the server " + url + ": the browser refused the address";
    return false;
  }
  emscripten_websocket_set_onopen_callback(s.socket, &s, Impl::on_open);
  emscripten_websocket_set_onmessage_callback(s.socket, &s, Impl::on_message);
  emscripten_websocket_set_onerror_callback(s.socket, &s, Impl::on_error);
  emscripten_websocket_set_onclose_callback(s.socket, &s, Impl::on_close);
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!s.opened && !s.failed && Clock::now() < deadline) Impl::yield(5);
  if (!s.opened) {
    error = "cannot reach the server " + url + ": " + (s.failed ? s.reason : "no answer");
    return false;
  }
  return true;
}

void Link::send(const std::string& text) {
  if (impl_->up) emscripten_websocket_send_utf8_text(impl_->socket, text.c_str());
}

std::vector<std::string> Link::poll(int wait_ms) {
  Impl& s = *impl_;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(wait_ms);
  while (s.incoming.empty() && s.up && Clock::now() < deadline) Impl::yield(1);
  std::vector<std::string> out;
  out.swap(s.incoming);
  return out;
}

// A page cannot send pings: its share of the round trip is not measured.
int Link::round_trip_ms(int, int) { return -1; }

bool Link::connected() const { return impl_->up; }
const std::string& Link::closed_reason() const { return impl_->reason; }

void Link::close(int timeout_ms) {
  Impl& s = *impl_;
  if (!s.up) return;
  emscripten_websocket_close(s.socket, 1000, "");
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (s.up && Clock::now() < deadline) Impl::yield(5);
  s.up = false;
  if (s.reason.empty()) s.reason = "closed";
}

}  // namespace netplay
