#include "wormpit/backends/web/web_host.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "wormpit/backends/web/keymap.h"
#include "wormpit/host/host.h"
#include "wormpit/pc/machine.h"

// The page's side (web_host.js).
extern "C" {
void wormpit_web_open();
void wormpit_web_close();
double wormpit_web_now_ms();  // the page's clock, standing still while the tab is hidden
void wormpit_web_sleep(int ms);  // yields to the browser for ms, or until woken
void wormpit_web_wake();
void wormpit_web_wait_for_again();  // yields until the page asks for a fresh run
void wormpit_web_present(const uint8_t* rgb);
void wormpit_web_set_cursor_hidden(int hidden);
int wormpit_web_picture_rect(double* rect);  // the canvas on the page: x, y, width, height
void wormpit_web_note(const char* text);        // a note of the program's, in the page's words
}

namespace pc {

namespace {

// What the page reports between two poll points.
struct HostInput {
  enum class Kind { Key, Mouse, Pad, PadRemoved } kind;
  uint16_t code = 0;
  bool down = false;
  int x = 0, y = 0;
  uint16_t buttons = 0;
  int pad = 0;  // a pad's number, its control and the control's value
  PadControl control = PadControl::A;
  int value = 0;
};

// What a gamepad's controls last reported, to pass on only what changed.
struct PadSeen {
  bool connected = false;
  std::array<int, kPadControls> values{};
};

constexpr int kRefreshHz = 60;
constexpr int kMaxPads = 4;
// While a gamepad is connected the program wakes at least this often to look at it.
constexpr int kPadPollMs = 10;
// The longest the program runs without giving the page its turn.
constexpr double kLongestRunMs = 20;

class WebHost;
WebHost* g_host = nullptr;

class WebHost : public Host {
 public:
  explicit WebHost(Machine& m) : machine_(&m) {
    g_host = this;
    wormpit_web_open();
    start_ms_ = wormpit_web_now_ms();
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, &WebHost::on_key);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, &WebHost::on_key);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, &WebHost::on_blur);
    emscripten_set_mousemove_callback("#screen", this, true, &WebHost::on_mouse);
    emscripten_set_mousedown_callback("#screen", this, true, &WebHost::on_mouse);
    emscripten_set_mouseup_callback("#screen", this, true, &WebHost::on_mouse);
  }

  ~WebHost() override {
    stop();
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, nullptr);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, nullptr);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, nullptr);
    emscripten_set_mousemove_callback("#screen", nullptr, true, nullptr);
    emscripten_set_mousedown_callback("#screen", nullptr, true, nullptr);
    emscripten_set_mouseup_callback("#screen", nullptr, true, nullptr);
    g_host = nullptr;
  }

  Time program_now() override {
    return static_cast<Time>((wormpit_web_now_ms() - start_ms_) * static_cast<double>(kSecond) / 1000.0);
  }

  void pump(HostEvents& events) override {
    poll_pads();
    while (!input_.empty()) {
      const HostInput in = input_.front();
      input_.pop_front();
      switch (in.kind) {
        case HostInput::Kind::Key:
          events.host_key(in.code, in.down);
          break;
        case HostInput::Kind::Mouse:
          events.host_mouse(in.x, in.y, in.buttons);
          break;
        case HostInput::Kind::Pad:
          events.pad_control(in.pad, in.control, in.value);
          break;
        case HostInput::Kind::PadRemoved:
          events.pad_removed(in.pad);
          break;
      }
    }
  }

  void sleep(HostEvents& events, Time wake, bool interruptible) override {
    const Time left = wake - program_now();
    int ms = 0;
    if (left > 0 && input_.empty()) {
      ms = static_cast<int>(std::clamp<int64_t>(time_to_ms(left), 1, 1000));
      if (pads_connected_) ms = std::min(ms, kPadPollMs);
    }
    // A program with nothing to wait for still lets the page have its turn now and then: only
    // then do input, sound and the clock come in.
    const double now_ms = wormpit_web_now_ms();
    if (ms > 0 || now_ms - last_yield_ms_ >= kLongestRunMs) {
      sleeping_ = interruptible;
      woken_at_ = machine_->program_interrupts();
      wormpit_web_sleep(ms);
      sleeping_ = false;
      last_yield_ms_ = wormpit_web_now_ms();
    }
    pump(events);
  }

  bool ready_to_present(Time now) override { return refresh_.ready(now); }

  Time next_present_time() const override { return refresh_.next(); }

  void present(const uint8_t* rgb) override { wormpit_web_present(rgb); }

  void set_pointer_hidden(bool hidden) override { wormpit_web_set_cursor_hidden(hidden ? 1 : 0); }

  void show_note(const std::string& text) override { wormpit_web_note(text.c_str()); }

  void stop() override {
    if (stopped_) return;
    stopped_ = true;
    wormpit_web_close();
  }

  bool asks_before_restart() const override { return true; }

  // A page has no prompt to type the program's name at again: the page offers a fresh run and
  // the program waits for it, then starts on a fresh clock with nothing held.
  void restart(Machine& machine) override {
    machine_ = &machine;
    wormpit_web_wait_for_again();
    input_.clear();
    keys_held_.clear();
    pads_ = {};
    pads_connected_ = false;
    buttons_ = 0;
    refresh_.reset();
    stopped_ = false;
    wormpit_web_open();
    start_ms_ = wormpit_web_now_ms();
  }

  // The sound device wants `count` more samples at the machine's rate: the emulated clock
  // runs up to their end.
  const int16_t* render_audio(int count) {
    if (stopped_) return nullptr;
    audio_.resize(static_cast<size_t>(std::max(count, 0)));
    std::lock_guard guard(machine_->lock);
    Mixer& mixer = machine_->mixer;
    mixer.set_silent(false);
    machine_->advance_to(output_sample_time(mixer.rendered() + count));
    const size_t got = mixer.take(audio_.data(), audio_.size());
    std::fill(audio_.begin() + static_cast<std::ptrdiff_t>(got), audio_.end(), int16_t{0});
    wake_if_served();
    return audio_.data();
  }

  // Before sound starts (and while it cannot) the page's timer runs the clock on the wall
  // clock; nobody hears what is played meanwhile.
  void run_clock() {
    if (stopped_) return;
    std::lock_guard guard(machine_->lock);
    if (!machine_->mixer.capturing()) machine_->mixer.set_silent(true);
    machine_->advance_to(std::max(program_now(), machine_->time()));
    machine_->mixer.take();
    wake_if_served();
  }

 private:
  // A sleeping program is woken when its own handlers ran: it may be waiting for them.
  void wake_if_served() {
    if (sleeping_ && machine_->program_interrupts() != woken_at_) wormpit_web_wake();
  }

  static EM_BOOL on_key(int type, const EmscriptenKeyboardEvent* e, void* user) {
    auto* self = static_cast<WebHost*>(user);
    const uint16_t code = web_set1_code(e->code);
    if (code == 0 || std::strcmp(e->code, "F11") == 0) return EM_FALSE;  // F11: the page's fullscreen
    const bool down = type == EMSCRIPTEN_EVENT_KEYDOWN;
    self->key(code, down);
    // The browser's own shortcuts (Ctrl or Cmd with a key, reload, developer tools) stay the
    // browser's; the game's keys do nothing else, so the page never scrolls.
    const bool browsers = e->ctrlKey || e->metaKey || std::strcmp(e->code, "F5") == 0 ||
                          std::strcmp(e->code, "F12") == 0;
    return browsers ? EM_FALSE : EM_TRUE;
  }

  // Keys held when the page loses the keyboard are let go: their releases go elsewhere.
  static EM_BOOL on_blur(int, const EmscriptenFocusEvent*, void* user) {
    auto* self = static_cast<WebHost*>(user);
    while (!self->keys_held_.empty()) self->key(self->keys_held_.back(), false);
    return EM_FALSE;
  }

  // A key already down (the browser's own repeat) is not pressed again: the machine makes the
  // keyboard's repeat. A release of a key not down (pressed before the page had the keyboard)
  // is dropped.
  void key(uint16_t code, bool down) {
    const auto held = std::find(keys_held_.begin(), keys_held_.end(), code);
    if (down == (held != keys_held_.end())) return;
    if (down) {
      keys_held_.push_back(code);
    } else {
      keys_held_.erase(held);
    }
    queue({HostInput::Kind::Key, code, down});
  }

  static EM_BOOL on_mouse(int type, const EmscriptenMouseEvent* e, void* user) {
    auto* self = static_cast<WebHost*>(user);
    if (type != EMSCRIPTEN_EVENT_MOUSEMOVE) {
      const uint16_t bit = e->button == 0 ? 1 : e->button == 2 ? 2 : e->button == 1 ? 4 : 0;
      self->buttons_ = type == EMSCRIPTEN_EVENT_MOUSEDOWN ? (self->buttons_ | bit) : (self->buttons_ & ~bit);
    }
    // Canvas coordinates to driver coordinates (0-639 x 0-199).
    double rect[4] = {0, 0, 320, 240};
    wormpit_web_picture_rect(rect);
    const int x = std::clamp(static_cast<int>(e->targetX * 640 / std::max(1.0, rect[2])), 0, 639);
    const int y = std::clamp(static_cast<int>(e->targetY * 200 / std::max(1.0, rect[3])), 0, 199);
    HostInput in{HostInput::Kind::Mouse};
    in.x = x;
    in.y = y;
    in.buttons = self->buttons_;
    self->queue(in);
    return EM_FALSE;
  }

  void queue(const HostInput& in) {
    input_.push_back(in);
    wormpit_web_wake();
  }

  // Gamepads in the standard layout report their controls as the window's pads do; the runtime
  // maps them to PC keys (the first pad steers blue, the second red).
  void poll_pads() {
    if (emscripten_sample_gamepad_data() != EMSCRIPTEN_RESULT_SUCCESS) return;
    const int count = std::min(emscripten_get_num_gamepads(), kMaxPads);
    pads_connected_ = false;
    for (int i = 0; i < kMaxPads; ++i) {
      PadSeen& seen = pads_[static_cast<size_t>(i)];
      EmscriptenGamepadEvent pad{};
      const bool connected = i < count && emscripten_get_gamepad_status(i, &pad) == EMSCRIPTEN_RESULT_SUCCESS &&
                             pad.connected;
      if (!connected) {
        if (seen.connected) input_.push_back(pad_input(HostInput::Kind::PadRemoved, i));
        seen = PadSeen{};
        continue;
      }
      pads_connected_ = seen.connected = true;
      for (int b = 0; b < pad.numButtons; ++b) {
        if (const std::optional<PadControl> control = web_pad_button(b)) report(seen, i, *control, pad.digitalButton[b] ? 1 : 0);
      }
      if (pad.numAxes >= 2) {
        report(seen, i, PadControl::LeftX, web_pad_axis(pad.axis[0]));
        report(seen, i, PadControl::LeftY, web_pad_axis(pad.axis[1]));
      }
    }
  }

  static HostInput pad_input(HostInput::Kind kind, int pad) {
    HostInput in{kind};
    in.pad = pad;
    return in;
  }

  void report(PadSeen& seen, int pad, PadControl control, int value) {
    int& last = seen.values[static_cast<size_t>(control)];
    if (last == value) return;
    last = value;
    HostInput in = pad_input(HostInput::Kind::Pad, pad);
    in.control = control;
    in.value = value;
    input_.push_back(in);
  }

  Machine* machine_;
  double start_ms_ = 0;
  double last_yield_ms_ = 0;
  std::deque<HostInput> input_;
  std::vector<uint16_t> keys_held_;  // keyboard keys down, in the order pressed
  std::vector<int16_t> audio_;
  std::array<PadSeen, kMaxPads> pads_;
  bool pads_connected_ = false;
  uint16_t buttons_ = 0;
  RefreshPacer refresh_{kSecond / kRefreshHz};
  bool sleeping_ = false;
  uint64_t woken_at_ = 0;
  bool stopped_ = false;
};

}  // namespace

void register_web_backend() {
  register_backend({"web", true, [](Machine& machine, const HostSetup&) -> std::unique_ptr<Host> {
                      return std::make_unique<WebHost>(machine);
                    }});
}

}  // namespace pc

// Called by the page's sound and timer code.
extern "C" {
EMSCRIPTEN_KEEPALIVE const int16_t* wormpit_web_render_audio(int count) {
  return pc::g_host ? pc::g_host->render_audio(count) : nullptr;
}
EMSCRIPTEN_KEEPALIVE void wormpit_web_run_clock() {
  if (pc::g_host) pc::g_host->run_clock();
}
}
