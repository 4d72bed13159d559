#include "wormpit/backends/sdl/sdl_host.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "wormpit/host/host.h"
#include "wormpit/pc/machine.h"
#include "wormpit/backends/sdl/keymap.h"
#include "wormpit/backends/sdl/lost_window.h"

namespace pc {

namespace {

// About 5 ms of sound a buffer at the machine's own rate; SDL converts to the device's.
constexpr int kAudioBufferSamples = 256;
// Sound rendered ahead of the device: the program's thread renders it as emulated time
// follows the wall clock, so the device starts once this much is there (about 31 ms).
constexpr size_t kAudioLead = 1536;
constexpr size_t kAudioMost = 4 * kAudioLead;  // more than this is dropped
constexpr Time kAudioBufferTime = kAudioBufferSamples * kSecond / kOutputRate;
// The longest the program's thread sleeps while sound plays: the device must not run dry.
constexpr int kRenderStepMs = 5;
// Emulated time behind the wall clock by more than this (the program was held up) starts
// following the wall clock afresh from where it is, rather than racing to catch up.
constexpr Time kMostLag = kSecond / 10;
constexpr Time kRunAhead = kSecond / 100;
constexpr int kFastSpeed = 4;

bool integer_scaling() {
  const char* v = std::getenv("WORMPIT_SCALE");
  return v && std::strcmp(v, "integer") == 0;
}

class SdlHost : public Host {
 public:
  SdlHost(Machine& m, const HostSetup& setup) : machine_(m), integer_scale_(integer_scaling()) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_TIMER) != 0) {
      throw std::runtime_error(std::string("cannot start SDL: ") + SDL_GetError());
    }
    // The window system's own framebuffer, not one drawn through GL behind the surface.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    window_ = SDL_CreateWindow(setup.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 720,
                               SDL_WINDOW_RESIZABLE);
    if (!window_) fail("cannot open a window");
    watch_for_lost_window(window_);
    title_ = setup.title;
    replay_ = setup.replay;
    if (replay_) update_title();
    start_ = SDL_GetPerformanceCounter();
    frequency_ = SDL_GetPerformanceFrequency();
    start_audio();
    anchor(0);
  }

  ~SdlHost() override {
    stop();
    if (frame_) SDL_FreeSurface(frame_);
    // A window the window system took away is left as it is: closing the connections would
    // meet the errors of the last requests on it, which the X library answers by ending the
    // process. The process ends soon after anyway.
    if (window_lost()) return;
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  // The program's clock is emulated time, as headless, so a scripted line or a record
  // reaches the program at the same poll point as headless; it follows the wall clock here.
  Time program_now() override { return machine_.time(); }

  void pump(HostEvents& events) override {
    // Poll points come as often as interrupts do (thousands a second while a sample plays);
    // the window system is asked at most once a millisecond.
    const Time wall = wall_now();
    if (wall - last_pump_ < kSecond / 1000) return;
    last_pump_ = wall;
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(events, e);
    // A window destroyed outright ends the program as a close does.
    if (window_lost()) events.request_quit();
  }

  // Runs the machine to the earliest of `wake` and the next interrupt, as headless, but no
  // faster than the wall clock; input arriving meanwhile may bring the end nearer.
  void sleep(HostEvents& events, Time wake, bool) override {
    Time target;
    {
      std::lock_guard guard(machine_.lock);
      target = std::min(wake, machine_.next_event());
    }
    if (paced_now() - machine_.time() > kMostLag) anchor(machine_.time());
    bool slept = false;
    for (;;) {
      const Time due = events.input_due();
      if (due >= 0 && due < target) target = due;
      // Up to kRunAhead past the wall clock goes at once, and a sleep lasts until the wall
      // clock has caught up: a program woken by a fast interrupt (the music clock) wakes the
      // host about a hundred times a second, not at each interrupt.
      const Time paced = paced_now();
      const Time reachable = slept ? paced : paced + kRunAhead;
      advance(std::min(reachable, target));
      if (reachable >= target) return;
      slept = true;
      const Time left = (target - paced) / speed_;
      const int most = audio_ != 0 && speed_ == 1 ? kRenderStepMs : 50;
      const int ms = static_cast<int>(std::clamp<int64_t>(time_to_ms(left) + 1, 1, most));
      SDL_Event e;
      if (SDL_WaitEventTimeout(&e, ms)) handle(events, e);
    }
  }

  // Pictures at the refresh of mode 13h in emulated time, as headless, so the poll points
  // that presentation asks for are the same too.
  bool ready_to_present(Time now) override {
    if (presented_ && now < last_present_ + kRefreshPeriod) return false;
    presented_ = true;
    last_present_ = now;
    return true;
  }

  Time next_present_time() const override { return last_present_ + kRefreshPeriod; }

  void present(const uint8_t* rgb) override {
    // Straight into the window's own surface: no GL driver is involved, which on a machine
    // without a GPU costs far more than the picture itself.
    SDL_Surface* window = SDL_GetWindowSurface(window_);
    if (!window) return;
    if (!frame_ || frame_->format->format != window->format->format) {
      if (frame_) SDL_FreeSurface(frame_);
      frame_ = SDL_CreateRGBSurfaceWithFormat(0, 320, 200, window->format->BitsPerPixel, window->format->format);
      if (!frame_) return;
    }
    SDL_ConvertPixels(320, 200, SDL_PIXELFORMAT_RGB24, rgb, 320 * 3, frame_->format->format, frame_->pixels,
                      frame_->pitch);
    show_frame(false);
  }

  void set_pointer_hidden(bool hidden) override {
    pointer_hidden_ = hidden;
    update_pointer();
  }

  void stop() override {
    if (audio_ != 0) {
      SDL_CloseAudioDevice(audio_);
      audio_ = 0;
    }
  }

 private:
  [[noreturn]] void fail(const char* what) {
    const std::string message = std::string(what) + ": " + SDL_GetError();
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
    throw std::runtime_error(message);
  }

  // The last picture into the window; with `whole`, the letterbox bars too (after the window
  // was uncovered or resized).
  void show_frame(bool whole) {
    SDL_Surface* window = SDL_GetWindowSurface(window_);
    if (!window || !frame_) return;
    SDL_Rect picture = picture_rect();
    if (whole || picture.x != picture_.x || picture.y != picture_.y || picture.w != picture_.w ||
        picture.h != picture_.h || window != last_window_) {
      SDL_FillRect(window, nullptr, SDL_MapRGB(window->format, 0, 0, 0));  // the letterbox bars
      picture_ = picture;
      last_window_ = window;
      SDL_BlitScaled(frame_, nullptr, window, &picture);
      SDL_UpdateWindowSurface(window_);
      return;
    }
    SDL_BlitScaled(frame_, nullptr, window, &picture);
    SDL_UpdateWindowSurfaceRects(window_, &picture, 1);
  }

  Time wall_now() const {
    const uint64_t ticks = SDL_GetPerformanceCounter() - start_;
    return static_cast<Time>(static_cast<Wide>(ticks) * kSecond / frequency_);
  }

  // The emulated instant the program may run to. While the device plays it is the sound the
  // device takes next plus the lead (so the program's time cannot drift from the device's),
  // otherwise the wall clock's.
  Time paced_now() {
    if (speed_ == 1) {
      std::lock_guard guard(audio_mutex_);
      if (device_sample_ >= 0) {
        const Time since = std::clamp<Time>(wall_now() - device_wall_, 0, kAudioBufferTime);
        anchor(output_sample_time(device_sample_ + static_cast<int64_t>(kAudioLead)) + since);
        return anchor_emulated_;
      }
    }
    return anchor_emulated_ + (wall_now() - anchor_wall_) * speed_;
  }
  void anchor(Time emulated) {
    anchor_wall_ = wall_now();
    anchor_emulated_ = emulated;
  }

  void set_speed(int speed) {
    anchor(std::min(paced_now(), machine_.time()));
    speed_ = speed;
    if (speed_ != 1) {
      std::lock_guard guard(audio_mutex_);
      queued_.clear();  // silent while fast
    }
    update_title();
  }

  void update_title() {
    const std::string title = title_ + (speed_ == 1 ? " (replay; F12: 4x)" : " (replay at 4x; F12: normal speed)");
    SDL_SetWindowTitle(window_, title.c_str());
  }

  // Runs the machine's interrupts up to `t` and passes the sound rendered to the device.
  void advance(Time t) {
    std::vector<int16_t> sound;
    int64_t rendered = 0;
    {
      std::lock_guard guard(machine_.lock);
      machine_.advance_to(std::max(t, machine_.time()));
      sound = machine_.mixer.take();
      rendered = machine_.mixer.rendered();
    }
    if (audio_ == 0) return;
    std::lock_guard guard(audio_mutex_);
    queued_end_ = rendered;
    if (speed_ != 1) return;
    queued_.insert(queued_.end(), sound.begin(), sound.end());
    if (queued_.size() > kAudioMost) {
      queued_.erase(queued_.begin(), queued_.begin() + static_cast<long>(queued_.size() - kAudioLead));
    }
  }

  // The device plays what the program's thread rendered; when it runs dry it waits for the
  // lead to build up again rather than stutter.
  void start_audio() {
    SDL_AudioSpec want{}, have{};
    want.freq = static_cast<int>(kOutputRate);
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kAudioBufferSamples;
    want.callback = &SdlHost::audio_callback;
    want.userdata = this;
    const char* driver = SDL_GetCurrentAudioDriver();
    // The dummy driver plays nothing: no device, and no sound rendered unless it is recorded.
    if (driver && std::strcmp(driver, "dummy") != 0) {
      audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    }
    if (audio_ != 0) {
      SDL_PauseAudioDevice(audio_, 0);
      return;
    }
    machine_.mixer.set_played(false);
    if (!machine_.mixer.capturing()) machine_.mixer.set_silent(true);
  }

  static void audio_callback(void* userdata, Uint8* stream, int bytes) {
    auto* self = static_cast<SdlHost*>(userdata);
    auto* out = reinterpret_cast<int16_t*>(stream);
    const size_t count = static_cast<size_t>(bytes) / 2;
    std::lock_guard guard(self->audio_mutex_);
    std::deque<int16_t>& queued = self->queued_;
    if (!self->audio_playing_ && queued.size() < kAudioLead) {
      std::fill(out, out + count, int16_t{0});
      return;
    }
    const size_t n = std::min(count, queued.size());
    std::copy(queued.begin(), queued.begin() + static_cast<long>(n), out);
    queued.erase(queued.begin(), queued.begin() + static_cast<long>(n));
    std::fill(out + n, out + count, int16_t{0});
    self->audio_playing_ = n == count;
    self->device_sample_ = self->audio_playing_ ? self->queued_end_ - static_cast<int64_t>(queued.size()) : -1;
    self->device_wall_ = self->wall_now();
  }

  SDL_Rect picture_rect() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    // 320 x 200 shown at 4:3, as on a monitor.
    int pw = w, ph = w * 3 / 4;
    if (ph > h) {
      ph = h;
      pw = h * 4 / 3;
    }
    if (integer_scale_) {
      const int scale = std::max(1, std::min(w / 320, h / 240));
      pw = 320 * scale;
      ph = 240 * scale;
    }
    return SDL_Rect{(w - pw) / 2, (h - ph) / 2, pw, ph};
  }

  void handle(HostEvents& events, const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        events.request_quit();
        break;
      case SDL_SYSWMEVENT:
        note_lost_window(e);
        if (window_lost()) events.request_quit();
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        if (e.key.repeat) break;  // the keyboard's own repeat is generated by the machine
        if (e.key.keysym.scancode == SDL_SCANCODE_F11) {
          if (e.type == SDL_KEYDOWN) toggle_fullscreen();
          break;
        }
        if (replay_ && e.key.keysym.scancode == SDL_SCANCODE_F12) {
          if (e.type == SDL_KEYDOWN) set_speed(speed_ == 1 ? kFastSpeed : 1);
          break;
        }
        const uint16_t code = set1_code(e.key.keysym.scancode);
        if (code != 0) events.host_key(code, e.type == SDL_KEYDOWN);
        break;
      }
      case SDL_MOUSEMOTION:
        pointer(events, e.motion.x, e.motion.y);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        const uint16_t bit = e.button.button == SDL_BUTTON_LEFT    ? 1
                             : e.button.button == SDL_BUTTON_RIGHT ? 2
                             : e.button.button == SDL_BUTTON_MIDDLE ? 4
                                                                    : 0;
        buttons_ = e.type == SDL_MOUSEBUTTONDOWN ? (buttons_ | bit) : (buttons_ & ~bit);
        pointer(events, e.button.x, e.button.y);
        break;
      }
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          show_frame(true);  // the picture is the host's own: no poll point of the program changes
        } else if (e.window.event == SDL_WINDOWEVENT_LEAVE) {
          over_picture_ = false;
          update_pointer();
        }
        break;
      default:
        break;
    }
  }

  // Window coordinates to driver coordinates (0-639 x 0-199) through the picture's place.
  void pointer(HostEvents& events, int wx, int wy) {
    const SDL_Rect r = picture_rect();
    const double px = wx - r.x, py = wy - r.y;
    over_picture_ = px >= 0 && py >= 0 && px < r.w && py < r.h;
    update_pointer();
    const int x = std::clamp(static_cast<int>(px * 640 / std::max(1, r.w)), 0, 639);
    const int y = std::clamp(static_cast<int>(py * 200 / std::max(1, r.h)), 0, 199);
    events.host_mouse(x, y, buttons_);
  }

  void update_pointer() { SDL_ShowCursor(pointer_hidden_ && over_picture_ ? SDL_DISABLE : SDL_ENABLE); }

  void toggle_fullscreen() {
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  }

  Machine& machine_;
  bool integer_scale_;
  std::string title_;
  bool replay_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Surface* frame_ = nullptr;         // the picture in the window's pixel format
  SDL_Surface* last_window_ = nullptr;   // the window surface the bars were painted on
  SDL_AudioDeviceID audio_ = 0;
  std::mutex audio_mutex_;
  std::deque<int16_t> queued_;  // rendered, not yet played
  int64_t queued_end_ = 0;      // the machine's number of the sample after the last queued
  bool audio_playing_ = false;  // the lead was reached; touched by the device side only
  int64_t device_sample_ = -1;  // the machine's number of the sample the device takes next; -1: not playing
  Time device_wall_ = 0;        // when the device took its last buffer
  uint64_t start_ = 0, frequency_ = 1;
  Time anchor_wall_ = 0, anchor_emulated_ = 0;
  int speed_ = 1;
  Time last_pump_ = -kSecond;
  bool presented_ = false;
  Time last_present_ = 0;
  SDL_Rect picture_{0, 0, 320, 240};
  uint16_t buttons_ = 0;
  bool pointer_hidden_ = false;
  bool over_picture_ = false;
};

}  // namespace

void register_sdl_backend() {
  register_backend({"sdl", true, [](Machine& machine, const HostSetup& setup) -> std::unique_ptr<Host> {
                      return std::make_unique<SdlHost>(machine, setup);
                    }});
}

}  // namespace pc
