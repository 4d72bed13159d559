#include "wormpit/backends/sdl/sdl_host.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "wormpit/host/host.h"
#include "wormpit/pc/machine.h"
#include "wormpit/backends/sdl/keymap.h"
#include "wormpit/backends/sdl/lost_window.h"

namespace pc {

namespace {

// About 5 ms of sound a buffer at the machine's own rate; SDL converts to the device's.
constexpr int kAudioBufferSamples = 256;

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
    wake_event_ = SDL_RegisterEvents(1);
    // The window system's own framebuffer, not one drawn through GL behind the surface.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    window_ = SDL_CreateWindow(setup.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 720,
                               SDL_WINDOW_RESIZABLE);
    if (!window_) fail("cannot open a window");
    watch_for_lost_window(window_);
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0) refresh_hz_ = mode.refresh_rate;
    start_ = SDL_GetPerformanceCounter();
    frequency_ = SDL_GetPerformanceFrequency();
    start_clock();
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

  Time program_now() override {
    const uint64_t ticks = SDL_GetPerformanceCounter() - start_;
    return static_cast<Time>(static_cast<Wide>(ticks) * kSecond / frequency_);
  }

  void pump(HostEvents& events) override {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(events, e);
    // A window destroyed outright ends the program as a close does.
    if (window_lost()) events.request_quit();
  }

  void sleep(HostEvents& events, Time wake, bool interruptible) override {
    const Time left = wake - program_now();
    if (left <= 0) return;
    const int ms = static_cast<int>(std::clamp<int64_t>(time_to_ms(left), 1, 1000));
    sleeping_ = interruptible;
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, ms)) handle(events, e);
    sleeping_ = false;
  }

  bool ready_to_present(Time now) override {
    if (presented_ && now < last_present_ + kSecond / refresh_hz_) return false;
    presented_ = true;
    last_present_ = now;
    return true;
  }

  Time next_present_time() const override { return last_present_ + kSecond / refresh_hz_; }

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
    SDL_Rect picture = picture_rect();
    if (picture.x != picture_.x || picture.y != picture_.y || picture.w != picture_.w || picture.h != picture_.h ||
        window != last_window_) {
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

  void set_pointer_hidden(bool hidden) override {
    pointer_hidden_ = hidden;
    update_pointer();
  }

  void stop() override {
    if (audio_ != 0) {
      SDL_CloseAudioDevice(audio_);
      audio_ = 0;
    }
    if (clock_thread_.joinable()) {
      running_ = false;
      clock_thread_.join();
    }
  }

 private:
  [[noreturn]] void fail(const char* what) {
    const std::string message = std::string(what) + ": " + SDL_GetError();
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
    throw std::runtime_error(message);
  }

  // The audio callback drives the emulated clock; without a device a timer thread does.
  void start_clock() {
    SDL_AudioSpec want{}, have{};
    want.freq = static_cast<int>(kOutputRate);
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kAudioBufferSamples;
    want.callback = &SdlHost::audio_callback;
    want.userdata = this;
    const char* driver = SDL_GetCurrentAudioDriver();
    // The dummy driver never waits for its device; pacing it by a thread of our own keeps
    // the clock on the wall clock without spinning.
    if (driver && std::strcmp(driver, "dummy") != 0) {
      audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    }
    if (audio_ != 0) {
      SDL_PauseAudioDevice(audio_, 0);
      return;
    }
    // Nobody hears a machine without an audio device unless it is being recorded.
    if (!machine_.mixer.capturing()) machine_.mixer.set_silent(true);
    running_ = true;
    clock_thread_ = std::thread([this] {
      while (running_) {
        Time next;
        {
          std::lock_guard guard(machine_.lock);
          machine_.advance_to(program_now());
          machine_.mixer.take();
          next = machine_.next_event();
        }
        wake_program();
        // Until the next interrupt is due; interrupts due sooner than 10 ms are served in
        // bursts every 10 ms, as an audio device's buffers would serve them.
        const int64_t ms = time_to_ms(next - program_now()) + 1;
        SDL_Delay(static_cast<Uint32>(std::clamp<int64_t>(ms, 10, 100)));
      }
    });
  }

  static void audio_callback(void* userdata, Uint8* stream, int bytes) {
    auto* self = static_cast<SdlHost*>(userdata);
    auto* out = reinterpret_cast<int16_t*>(stream);
    const size_t count = static_cast<size_t>(bytes) / 2;
    std::lock_guard guard(self->machine_.lock);
    Mixer& mixer = self->machine_.mixer;
    self->machine_.advance_to(output_sample_time(mixer.rendered() + static_cast<int64_t>(count)));
    const size_t got = mixer.take(out, count);
    std::fill(out + got, out + count, int16_t{0});
    self->wake_program();
  }

  // After the program's own handlers ran, a sleeping program gets an event to wake it.
  void wake_program() {
    const uint64_t served = machine_.program_interrupts();
    if (served == woken_at_ || !sleeping_) return;
    woken_at_ = served;
    SDL_Event e{};
    e.type = wake_event_;
    SDL_PushEvent(&e);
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
          events.repaint();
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
  SDL_Window* window_ = nullptr;
  SDL_Surface* frame_ = nullptr;         // the picture in the window's pixel format
  SDL_Surface* last_window_ = nullptr;   // the window surface the bars were painted on
  SDL_AudioDeviceID audio_ = 0;
  std::thread clock_thread_;
  std::atomic<bool> running_{false};
  uint64_t start_ = 0, frequency_ = 1;
  int refresh_hz_ = 60;
  bool presented_ = false;
  Time last_present_ = 0;
  SDL_Rect picture_{0, 0, 320, 240};
  uint16_t buttons_ = 0;
  bool pointer_hidden_ = false;
  bool over_picture_ = false;
  Uint32 wake_event_ = 0;
  std::atomic<bool> sleeping_{false};
  uint64_t woken_at_ = 0;  // touched by the clock side only
};

}  // namespace

void register_sdl_backend() {
  register_backend({"sdl", true, [](Machine& machine, const HostSetup& setup) -> std::unique_ptr<Host> {
                      return std::make_unique<SdlHost>(machine, setup);
                    }});
}

}  // namespace pc
