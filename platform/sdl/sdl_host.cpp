/*
 * Runs the virtual PC in an SDL window: it shows the pictures, passes host keys and pointer to the
 * session, and drives the emulated clock. The clock side is a second thread, either SDL's audio
 * callback or a timer thread, which advances the machine under machine_.lock and then wakes a
 * sleeping program by posting an event. The constructor starts that side last, when all it uses is
 * ready, and stop() ends it before anything is destroyed.
 */
#include "platform/sdl/sdl_host.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/machine.h"
#include "platform/sdl/keymap.h"
#include "platform/session.h"

namespace pc {

namespace {

// About 5 ms of sound a buffer at the machine's own rate; SDL converts to the device's.
constexpr int kAudioBufferSamples = 256;

// Only the exact value "integer" turns it on; the constructor asks once, so a later change of the
// variable has no effect.
bool integer_scaling() {
  const char* v = std::getenv("WORMPIT_SCALE");
  return v && std::strcmp(v, "integer") == 0;
}

class SdlHost : public Host {
 public:
  explicit SdlHost(Machine& m) : machine_(m), integer_scale_(integer_scaling()) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_TIMER) != 0) {
      throw std::runtime_error(std::string("cannot start SDL: ") + SDL_GetError());
    }
    wake_event_ = SDL_RegisterEvents(1);
    // SDL reads this hint when a texture is created, so it has to come before SDL_CreateTexture.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    window_ = SDL_CreateWindow("wormpit", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 720,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) fail("cannot open a window");
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    // Second try with the software renderer, for hosts where the default one cannot be made.
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) fail("cannot create a renderer");
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, 320, 200);
    if (!texture_) fail("cannot create a texture");
    SDL_DisplayMode mode;
    // SDL reports 0 for an unknown rate; refresh_hz_ then stays at 60, which also keeps the
    // divisions by it valid.
    if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0) refresh_hz_ = mode.refresh_rate;
    // Program time counts from here. Both values must be set before start_clock(), whose thread
    // calls program_now().
    start_ = SDL_GetPerformanceCounter();
    frequency_ = SDL_GetPerformanceFrequency();
    start_clock();
  }

  ~SdlHost() override {
    // The clock side uses this object and the machine, so it must have ended before the members
    // go.
    stop();
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  Time program_now() override {
    const uint64_t ticks = SDL_GetPerformanceCounter() - start_;
    // Multiplied before dividing, in the wider type: half a second of ticks gives kSecond / 2,
    // where dividing first would give 0.
    return static_cast<Time>(static_cast<Wide>(ticks) * kSecond / frequency_);
  }

  void pump(Session& session) override {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(session, e);
  }

  void sleep(Session& session, Time wake) override {
    const Time left = wake - program_now();
    if (left <= 0) return;
    const int ms = static_cast<int>(std::clamp<int64_t>(time_to_ms(left), 1, 1000));
    sleeping_ = true;
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, ms)) handle(session, e);
    sleeping_ = false;
  }

  bool ready_to_present(Time now) override {
    // The first picture is let through at once; later ones wait one refresh period, kSecond / 60
    // at 60 Hz.
    if (presented_ && now < last_present_ + kSecond / refresh_hz_) return false;
    presented_ = true;
    // A yes already counts as the picture's time, so the caller should ask only when it is about
    // to present.
    last_present_ = now;
    return true;
  }

  Time next_present_time() const override { return last_present_ + kSecond / refresh_hz_; }

  void present(const uint8_t* rgb) override {
    SDL_UpdateTexture(texture_, nullptr, rgb, 320 * 3);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    picture_ = picture_rect();
    SDL_RenderCopy(renderer_, texture_, nullptr, &picture_);
    SDL_RenderPresent(renderer_);
  }

  void set_pointer_hidden(bool hidden) override {
    pointer_hidden_ = hidden;
    update_pointer();
  }

  void stop() override {
    // Closing the device waits for a running callback, and the callback takes machine_.lock; a
    // caller holding that lock would wait forever. The same goes for the join below. A second call
    // finds nothing left to do, so the destructor may call it again.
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
  // For failures inside the constructor, where the destructor will not run, so what was created so
  // far is released here. The message is built first, because the clean-up calls may change SDL's
  // error text.
  [[noreturn]] void fail(const char* what) {
    const std::string message = std::string(what) + ": " + SDL_GetError();
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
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
      // With no changes allowed (the last 0), SDL converts to the device's format itself, and the
      // callback can count on 16-bit mono.
      audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    }
    if (audio_ != 0) {
      // Devices open paused; the callback, and with it the clock, starts here.
      SDL_PauseAudioDevice(audio_, 0);
      return;
    }
    // Nobody hears a machine without an audio device unless it is being recorded.
    if (!machine_.mixer.capturing()) machine_.mixer.set_silent(true);
    running_ = true;
    clock_thread_ = std::thread([this] {
      while (running_) {
        {
          // Held only while the machine advances, so the program can get at the machine during the
          // delay below.
          std::lock_guard guard(machine_.lock);
          machine_.advance_to(program_now());
          machine_.mixer.take();
        }
        wake_program();
        SDL_Delay(10);
      }
    });
  }

  static void audio_callback(void* userdata, Uint8* stream, int bytes) {
    auto* self = static_cast<SdlHost*>(userdata);
    auto* out = reinterpret_cast<int16_t*>(stream);
    const size_t count = static_cast<size_t>(bytes) / 2;
    std::lock_guard guard(self->machine_.lock);
    Mixer& mixer = self->machine_.mixer;
    // The machine must first run up to the end of this buffer so that its sound exists: with 1000
    // samples rendered and 512 bytes asked for, it advances to the time of sample 1256.
    self->machine_.advance_to(output_sample_time(mixer.rendered() + static_cast<int64_t>(count)));
    const size_t got = mixer.take(out, count);
    // SDL does not clear the buffer, so whatever the mixer could not fill is set to silence.
    std::fill(out + got, out + count, int16_t{0});
    self->wake_program();
  }

  // After the program's own handlers ran, a sleeping program gets an event to wake it.
  void wake_program() {
    const uint64_t served = machine_.program_interrupts();
    // While the program is awake woken_at_ is left as it is, so nothing is missed: if the count
    // goes from 7 to 8 then, the next call that finds it asleep still sees the difference and
    // posts the event.
    if (served == woken_at_ || !sleeping_) return;
    woken_at_ = served;
    SDL_Event e{};
    e.type = wake_event_;
    SDL_PushEvent(&e);
  }

  SDL_Rect picture_rect() const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    // 320 x 200 shown at 4:3, as on a monitor.
    int pw = w, ph = w * 3 / 4;
    // The full width is tried first, then the full height: an output of 1000 x 600 would need 750
    // rows, so the picture becomes 800 x 600 with 100 columns free on each side.
    if (ph > h) {
      ph = h;
      pw = h * 4 / 3;
    }
    if (integer_scale_) {
      // The same 1000 x 600 gives min(3, 2) = 2, a picture of 640 x 480. The scale never drops
      // below 1, so in a smaller output the picture's edges are cut off.
      const int scale = std::max(1, std::min(w / 320, h / 240));
      pw = 320 * scale;
      ph = 240 * scale;
    }
    return SDL_Rect{(w - pw) / 2, (h - ph) / 2, pw, ph};
  }

  void handle(Session& session, const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        session.request_quit();
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        if (e.key.repeat) break;  // the keyboard's own repeat is generated by the machine
        // F11 belongs to the window: neither its press nor its release reaches the session.
        if (e.key.keysym.scancode == SDL_SCANCODE_F11) {
          if (e.type == SDL_KEYDOWN) toggle_fullscreen();
          break;
        }
        const uint16_t code = set1_code(e.key.keysym.scancode);
        // Code 0 means the key has no counterpart and is dropped.
        if (code != 0) session.host_key(code, e.type == SDL_KEYDOWN);
        break;
      }
      case SDL_MOUSEMOTION:
        pointer(session, e.motion.x, e.motion.y);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        // One bit per button: with left held (1), pressing right gives 3, and releasing left then
        // leaves 2. Other buttons give 0 and change nothing, but the position is still reported.
        const uint16_t bit = e.button.button == SDL_BUTTON_LEFT    ? 1
                             : e.button.button == SDL_BUTTON_RIGHT ? 2
                             : e.button.button == SDL_BUTTON_MIDDLE ? 4
                                                                    : 0;
        buttons_ = e.type == SDL_MOUSEBUTTONDOWN ? (buttons_ | bit) : (buttons_ & ~bit);
        pointer(session, e.button.x, e.button.y);
        break;
      }
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          session.repaint();
        } else if (e.window.event == SDL_WINDOWEVENT_LEAVE) {
          // No motion event arrives from outside the window, so the flag is cleared here to bring
          // the host's cursor back.
          over_picture_ = false;
          update_pointer();
        }
        break;
      default:
        break;
    }
  }

  // Window coordinates to driver coordinates (0-639 x 0-199) through the picture's place.
  void pointer(Session& session, int wx, int wy) {
    int ww = 0, wh = 0, ow = 0, oh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    // Events come in window units while the picture is placed in output pixels; on a high-density
    // display these differ. With a 960 x 720 window and a 1920 x 1440 output, the point (480, 360)
    // becomes pixel (960, 720) and then driver position (320, 100).
    const double sx = ww > 0 ? static_cast<double>(ow) / ww : 1.0;
    const double sy = wh > 0 ? static_cast<double>(oh) / wh : 1.0;
    const SDL_Rect r = picture_rect();
    const double px = wx * sx - r.x, py = wy * sy - r.y;
    over_picture_ = px >= 0 && py >= 0 && px < r.w && py < r.h;
    update_pointer();
    // On the black bars the position is held at the nearest edge. The max() avoids dividing by
    // zero when the output has no size.
    const int x = std::clamp(static_cast<int>(px * 640 / std::max(1, r.w)), 0, 639);
    const int y = std::clamp(static_cast<int>(py * 200 / std::max(1, r.h)), 0, 199);
    session.host_mouse(x, y, buttons_);
  }

  // Hidden only when the program asks for it and the pointer is over the picture, so it stays
  // visible on the bars.
  void update_pointer() { SDL_ShowCursor(pointer_hidden_ && over_picture_ ? SDL_DISABLE : SDL_ENABLE); }

  void toggle_fullscreen() {
    // The state is asked of SDL each time, so there is no flag of our own to fall out of step.
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  }

  // Not owned; it must outlive the clock side, which uses it until stop() returns.
  Machine& machine_;
  bool integer_scale_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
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
  // Set by the program's thread and read by the clock side, hence atomic.
  std::atomic<bool> sleeping_{false};
  uint64_t woken_at_ = 0;  // touched by the clock side only
};

}  // namespace

std::unique_ptr<Host> make_sdl_host(Machine& machine) { return std::make_unique<SdlHost>(machine); }

}  // namespace pc
