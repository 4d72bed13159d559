#include "wormpit/backends/web/web_host.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <optional>
#include <vector>

#include "wormpit/backends/web/keymap.h"
#include "wormpit/host/host.h"

// The page's side (web_host.js).
extern "C" {
void wormpit_web_open();
void wormpit_web_close();
double wormpit_web_now_ms();  // the page's clock, standing still while the tab is hidden
void wormpit_web_sleep(int ms);  // yields to the browser for ms, or until woken
void wormpit_web_wake();
int wormpit_web_audio_open(int rate);  // 0: the page has no sound output
void wormpit_web_audio_queue(const int16_t* samples, int count);  // at the rate opened with
void wormpit_web_audio_drop();
void wormpit_web_audio_close();
// The device's position: the machine's samples queued, the page's clock when it last took a buffer (or -1),
// whether that buffer was all queued sound, the buffers taken and how many of them fell short,
// the samples its resampler holds for its look-ahead (or -1 before its first report) and
// whether it takes sound (there is a device and its processor has loaded).
void wormpit_web_audio_position(double* position);
void wormpit_web_wait_for_again();  // yields until the page asks for a fresh run
// Puts rows [first, end) of the RGBA picture on the canvas; the picture stays where it is.
void wormpit_web_present(const uint8_t* rgba, int first, int end);
void wormpit_web_set_cursor_hidden(int hidden);
int wormpit_web_picture_rect(double* rect);  // the canvas on the page: x, y, width, height
void wormpit_web_note(const char* text);        // a note of the program's, in the page's words
}

namespace pc {

namespace {

// What the page reports between two poll points.
struct HostInput {
  enum class Kind { Key, Mouse, Pad, PadRemoved, FastForward } kind;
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

constexpr int kMaxPads = 4;
// While a gamepad is connected the program wakes at least this often to look at it.
constexpr int kPadPollMs = 10;
// The longest the program runs without giving the page its turn.
constexpr double kLongestRunMs = 20;
// While the device plays, the program wakes with this much of its sound still queued: the
// page's timers fire late on a busy machine, and the device reports every 23 ms.
constexpr Time kSoundKept = kSecond * 40 / 1000;
// The machine's sound gathered before it goes to the page at once, if the program runs that
// long before it yields (23 ms).
constexpr size_t kUnsentMost = 1152;

// What the page knows of its device: it changes only while the program yields (a report of the
// processor comes) or as the program hands it sound.
struct DeviceSeen {
  int64_t queued = 0;  // as the page holds them, before the look-ahead is taken off
  int64_t look_ahead = -1;
  Time taken_at = -1;
  bool last_full = false;
  uint64_t buffers = 0, short_buffers = 0;
  bool takes_sound = false;
};

class WebHost;
WebHost* g_host = nullptr;

class WebHost : public Host {
 public:
  WebHost() {
    g_host = this;
    for (size_t i = 3; i < rgba_.size(); i += 4) rgba_[i] = 255;  // opaque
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
    close_audio();
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, nullptr);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, nullptr);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, nullptr);
    emscripten_set_mousemove_callback("#screen", nullptr, true, nullptr);
    emscripten_set_mousedown_callback("#screen", nullptr, true, nullptr);
    emscripten_set_mouseup_callback("#screen", nullptr, true, nullptr);
    g_host = nullptr;
  }

  // The page's clock as the program's turn began: the turn lasts until the program yields
  // (20 ms at most, see pump()), and the clock is read once in it, not at each of the
  // program's thousands of waits and poll points.
  Time wall_now() override {
    if (turn_now_ < 0) turn_now_ = page_time(wormpit_web_now_ms());
    return turn_now_;
  }

  void pump(HostEvents& events) override {
    // A program that never waits still lets the page have its turn now and then: only then do
    // input and sound come in.
    const double now = wormpit_web_now_ms();
    if (now - last_yield_ms_ >= kLongestRunMs) yield(0);
    // The program reaches its poll points thousands of times a second; the pads are looked at
    // at most twice a pad poll's time, which is still sooner than a frame.
    if (now - last_pad_poll_ms_ >= kPadPollMs / 2.0) {
      last_pad_poll_ms_ = now;
      poll_pads();
    }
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
        case HostInput::Kind::FastForward:
          events.host_command(HostCommand::FastForward);
          break;
      }
    }
  }

  void wait_event(HostEvents& events, Time timeout) override {
    int ms = 0;
    if (input_.empty()) {
      ms = std::min(wait_ms(std::min(timeout, sound_lasts())), 1000);
      if (pads_connected_) ms = std::min(ms, kPadPollMs);
    }
    yield(ms);
    pump(events);
  }

  // The canvas takes RGBA pixels: only the rows that changed are converted again, and only the
  // band of rows between the first and the last of them goes to the canvas.
  void present(const Picture& picture) override {
    int first = kPictureHeight, end = 0;
    for (int row = 0; row < kPictureHeight; ++row) {
      if (!picture.changed_rows.test(static_cast<size_t>(row))) continue;
      first = std::min(first, row);
      end = row + 1;
      const uint8_t* pixel = picture.pixels + row * kPictureWidth;
      uint8_t* out = rgba_.data() + row * kPictureWidth * 4;
      for (int x = 0; x < kPictureWidth; ++x, out += 4) std::memcpy(out, picture.colours + pixel[x] * 3, 3);
    }
    if (end > first) wormpit_web_present(rgba_.data(), first, end);
  }

  void set_pointer_hidden(bool hidden) override { wormpit_web_set_cursor_hidden(hidden ? 1 : 0); }

  void show_note(const std::string& text) override { wormpit_web_note(text.c_str()); }

  // The page's sound callbacks run on the page's own thread, and after it was busy they come
  // several at once: the device counts as taking three of its 512-frame buffers at a time.
  int open_audio(int rate, int) override {
    audio_rate_ = rate;
    return wormpit_web_audio_open(rate) != 0 ? 3 * 512 : 0;
  }

  // The machine's samples go to the device's processor at the machine's rate (it resamples
  // them on the audio thread), gathered here and handed to the page when the program yields;
  // until the visitor's first key or click there is no device and they are dropped.
  void queue_audio(const int16_t* samples, size_t count) override {
    if (!device().takes_sound) return;
    unsent_.insert(unsent_.end(), samples, samples + count);
    if (unsent_.size() >= kUnsentMost) send_sound();
  }

  void drop_audio() override {
    unsent_.clear();
    wormpit_web_audio_drop();
    device_.reset();
  }

  // The device's queue in the machine's samples, with those its resampler holds for its
  // look-ahead; a device that ran dry has nothing queued (what the resampler holds plays with
  // the next sound).
  AudioPosition audio_position() override {
    const DeviceSeen& seen = device();
    AudioPosition position;
    position.queued = seen.queued + static_cast<int64_t>(unsent_.size());
    if (seen.look_ahead >= 0 && position.queued <= seen.look_ahead) position.queued = 0;
    position.taken_at = seen.taken_at;
    position.last_full = seen.last_full;
    position.buffers = seen.buffers;
    position.short_buffers = seen.short_buffers;
    return position;
  }

  // The page's sound ends with the run: the page is closed until a fresh run opens it again.
  void close_audio() override {
    if (!page_open_) return;
    page_open_ = false;
    unsent_.clear();
    wormpit_web_audio_close();
    wormpit_web_close();
  }

  bool asks_before_restart() const override { return true; }

  // A page has no prompt to type the program's name at again: the page offers a fresh run and
  // the program waits for it, then starts on a fresh clock with nothing held.
  void restart() override {
    wormpit_web_wait_for_again();
    turn_ends();
    input_.clear();
    keys_held_.clear();
    pads_ = {};
    pads_connected_ = false;
    buttons_ = 0;
    page_open_ = true;
    wormpit_web_open();
    start_ms_ = wormpit_web_now_ms();
  }

 private:
  Time page_time(double ms) const {
    return static_cast<Time>((ms - start_ms_) * static_cast<double>(kSecond) / 1000.0);
  }

  void yield(int ms) {
    send_sound();
    wormpit_web_sleep(ms);
    turn_ends();
    last_yield_ms_ = wormpit_web_now_ms();
  }

  // While the device plays: how long its queued sound lasts beyond kSoundKept.
  Time sound_lasts() {
    const AudioPosition position = audio_position();
    if (position.taken_at < 0 || !position.last_full || audio_rate_ <= 0) return kSecond;
    const Time ends = position.taken_at + position.queued * kSecond / audio_rate_;
    return std::max<Time>(ends - wall_now() - kSoundKept, ms_to_time(1));
  }

  // While the program yielded the page's clock went on and the device may have reported.
  void turn_ends() {
    turn_now_ = -1;
    device_.reset();
  }

  const DeviceSeen& device() {
    if (device_) return *device_;
    double p[7] = {0, -1, 0, 0, 0, -1, 0};
    wormpit_web_audio_position(p);
    DeviceSeen& seen = device_.emplace();
    seen.queued = std::llround(p[0]);
    seen.taken_at = p[1] < 0 ? -1 : page_time(p[1]);
    seen.last_full = p[2] != 0;
    seen.buffers = static_cast<uint64_t>(p[3]);
    seen.short_buffers = static_cast<uint64_t>(p[4]);
    seen.look_ahead = std::llround(p[5]);
    seen.takes_sound = p[6] != 0;
    return seen;
  }

  void send_sound() {
    if (unsent_.empty()) return;
    wormpit_web_audio_queue(unsent_.data(), static_cast<int>(unsent_.size()));
    unsent_.clear();
    device_.reset();
  }

  static EM_BOOL on_key(int type, const EmscriptenKeyboardEvent* e, void* user) {
    auto* self = static_cast<WebHost*>(user);
    const uint16_t code = web_set1_code(e->code);
    if (code == 0 || std::strcmp(e->code, "F11") == 0) return EM_FALSE;  // F11: the page's fullscreen
    const bool down = type == EMSCRIPTEN_EVENT_KEYDOWN;
    if (hotkey_command(code) == HostCommand::FastForward) {
      if (down && !e->repeat) self->queue({HostInput::Kind::FastForward});
      return EM_TRUE;
    }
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

  double start_ms_ = 0;
  double last_yield_ms_ = 0;
  double last_pad_poll_ms_ = -kPadPollMs;
  std::deque<HostInput> input_;
  std::vector<uint16_t> keys_held_;  // keyboard keys down, in the order pressed
  std::array<PadSeen, kMaxPads> pads_;
  bool pads_connected_ = false;
  uint16_t buttons_ = 0;
  bool page_open_ = true;
  int audio_rate_ = 0;
  Time turn_now_ = -1;                // the page's clock this turn, -1 until read
  std::optional<DeviceSeen> device_;  // the device as the page knew it this turn
  std::vector<int16_t> unsent_;       // sound not yet handed to the page
  std::array<uint8_t, kPictureWidth * kPictureHeight * 4> rgba_{};  // the picture shown
};

}  // namespace

void register_web_backend() {
  register_backend({"web", true, [](const HostSetup&) -> std::unique_ptr<Host> {
                      return std::make_unique<WebHost>();
                    }});
}

}  // namespace pc

