#include "wormpit/backends/sdl/sdl_host.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <deque>
#include <vector>

#include "wormpit/host/host.h"
#include "wormpit/host/pad.h"
#include "wormpit/host/picture_fit.h"
#include "wormpit/backends/sdl/keymap.h"
#include "wormpit/backends/sdl/lost_window.h"
#include "wormpit/backends/sdl/note_font.h"
#include "wormpit/backends/sdl/overlay_draw.h"
#include "wormpit/backends/sdl/picture_scale.h"

namespace pc {

namespace {

// How long a note stays over the picture.
constexpr Time kNoteTime = 2 * kSecond;

bool integer_scaling() {
  const char* v = std::getenv("WORMPIT_SCALE");
  return v && std::strcmp(v, "integer") == 0;
}

bool set(const char* variable) {
  const char* v = std::getenv(variable);
  return v && v[0] != '\0';
}

// SDL would rather fall back on a driver that shows nothing than fail: a window program
// without a display says so, unless the user chose the driver.
constexpr char kNoDisplay[] = "no display: run with --headless, or set DISPLAY";
bool offscreen_driver(const char* driver) {
  return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

class SdlHost : public Host {
 public:
  explicit SdlHost(const HostSetup& setup)
      : integer_scale_(setup.integer_scale || integer_scaling()),
        command_name_(setup.command_name),
        note_row_(std::clamp(setup.note_row, 0, 190)) {
    const bool driver_chosen = set("SDL_VIDEODRIVER");
    if (!driver_chosen && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) throw std::runtime_error(kNoDisplay);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_TIMER) != 0) {
      throw std::runtime_error(std::string("cannot start SDL: ") + SDL_GetError());
    }
    if (!driver_chosen && offscreen_driver(SDL_GetCurrentVideoDriver())) {
      SDL_Quit();
      throw std::runtime_error(kNoDisplay);
    }
    start_pads(setup.pad_mappings);
    // The window system's own framebuffer, not one drawn through GL behind the surface.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    const Uint32 flags = SDL_WINDOW_RESIZABLE | (setup.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    window_ = SDL_CreateWindow(setup.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 720, flags);
    if (!window_) fail("cannot open a window");
    watch_for_lost_window(window_);
    start_ = SDL_GetPerformanceCounter();
    frequency_ = SDL_GetPerformanceFrequency();
  }

  ~SdlHost() override {
    close_audio();
    for (SDL_GameController* pad : pads_) {
      if (pad) SDL_GameControllerClose(pad);
    }
    if (converted_) SDL_FreeSurface(converted_);
    if (overlay_layer_) SDL_FreeSurface(overlay_layer_);
    // A window the window system took away is left as it is: closing the connections would
    // meet the errors of the last requests on it, which the X library answers by ending the
    // process. The process ends soon after anyway.
    if (window_lost()) return;
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  Time wall_now() override {
    const uint64_t ticks = SDL_GetPerformanceCounter() - start_;
    return static_cast<Time>(static_cast<Wide>(ticks) * kSecond / frequency_);
  }

  void pump(HostEvents& events) override {
    // Poll points come as often as interrupts do (thousands a second while a sample plays);
    // the window system is asked at most once a millisecond, the events it gave are taken at
    // each.
    const Time wall = wall_now();
    if (wall - last_pump_ >= kSecond / 1000) {
      last_pump_ = wall;
      SDL_PumpEvents();
    }
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) handle(events, e);
    // A window destroyed outright ends the program as a close does.
    if (window_lost()) events.request_quit();
    if (note_until_ms_ != 0 && SDL_GetTicks64() >= note_until_ms_) {
      note_until_ms_ = 0;
      note_ = paused_ ? "paused" : "";  // a level changed while paused gives way to "paused" again
      redraw(true);
    }
  }

  void wait_event(HostEvents& events, Time timeout) override {
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, wait_ms(timeout))) handle(events, e);
  }

  void present(const Picture& picture) override {
    for (int row = 0; row < kPictureHeight; ++row) {
      if (!picture.changed_rows.test(static_cast<size_t>(row))) continue;
      std::memcpy(frame_.data() + row * kPictureWidth, picture.pixels + row * kPictureWidth, kPictureWidth);
    }
    if (std::memcmp(colours_.data(), picture.colours, colours_.size()) != 0) {
      std::memcpy(colours_.data(), picture.colours, colours_.size());
      palette_format_ = SDL_PIXELFORMAT_UNKNOWN;  // mapped again at the next draw
    }
    // Rows a window that could not be drawn on missed wait for the next draw.
    rows_to_draw_ |= picture.changed_rows;
    has_picture_ = true;
    redraw(false);
  }

  void set_paused(bool paused) override {
    if (paused == paused_) return;
    paused_ = paused;
    note_ = paused ? "paused" : "";  // for as long as the pause lasts
    note_until_ms_ = 0;
    redraw(true);
  }

  void show_note(const std::string& text) override {
    note_ = text;
    note_until_ms_ = SDL_GetTicks64() + static_cast<uint64_t>(time_to_ms(kNoteTime));
    redraw(true);
  }

  bool draws_overlay() const override { return true; }

  void show_overlay(const OverlayView* view) override {
    overlay_.reset();
    if (view) overlay_ = *view;
    overlay_stale_ = true;
    redraw(true);
  }

  void set_video(bool integer_scale, bool fullscreen) override {
    integer_scale_ = integer_scale;
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (full != fullscreen) toggle_fullscreen();
    redraw(true);
  }

  void set_pointer_hidden(bool hidden) override {
    pointer_hidden_ = hidden;
    update_pointer();
  }

  void set_title(const std::string& title) override { SDL_SetWindowTitle(window_, title.c_str()); }

  // The device plays what the program's thread queued, silence when it runs dry.
  int open_audio(int rate, int buffer) override {
    SDL_AudioSpec want{}, have{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = static_cast<Uint16>(buffer);
    want.callback = &SdlHost::audio_callback;
    want.userdata = this;
    const char* driver = SDL_GetCurrentAudioDriver();
    // The dummy driver plays nothing: no device.
    if (!driver || std::strcmp(driver, "dummy") == 0) return 0;
    {
      std::lock_guard guard(audio_mutex_);
      queued_.clear();
      audio_ = AudioPosition{};
    }
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) return 0;
    SDL_PauseAudioDevice(device_, 0);
    return have.samples;
  }

  void queue_audio(const int16_t* samples, size_t count) override {
    std::lock_guard guard(audio_mutex_);
    queued_.insert(queued_.end(), samples, samples + count);
    audio_.queued = static_cast<int64_t>(queued_.size());
  }

  void drop_audio() override {
    std::lock_guard guard(audio_mutex_);
    queued_.clear();
    audio_.queued = 0;
  }

  AudioPosition audio_position() override {
    std::lock_guard guard(audio_mutex_);
    return audio_;
  }

  void close_audio() override {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }

 private:
  [[noreturn]] void fail(const char* what) {
    const std::string message = std::string(what) + ": " + SDL_GetError();
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
    throw std::runtime_error(message);
  }

  // The picture (when there is one) with the note over it: the rows that changed, or the whole
  // picture when `whole` (the letterbox bars too), when it moved, or when a page or a note
  // stands over it.
  void redraw(bool whole) {
    SDL_Surface* window = SDL_GetWindowSurface(window_);
    if (!window || !has_picture_) return;
    const PictureRect fit = picture_rect();
    SDL_Rect picture{fit.x, fit.y, fit.w, fit.h};
    const bool moved = picture.x != picture_.x || picture.y != picture_.y || picture.w != picture_.w ||
                       picture.h != picture_.h || window != last_window_;
    if (moved || whole) SDL_FillRect(window, nullptr, SDL_MapRGB(window->format, 0, 0, 0));  // the bars
    picture_ = picture;
    last_window_ = window;
    const bool covered = overlay_ || !note_.empty();
    if (moved || whole || covered) rows_to_draw_.set();
    const std::vector<RowSpan> drawn = draw_rows(window, picture);
    draw_overlay(window, picture);
    draw_note(window, picture);
    if (moved || whole) {
      SDL_UpdateWindowSurface(window_);
      return;
    }
    std::vector<SDL_Rect> rects;
    for (const RowSpan& span : drawn) rects.push_back({picture.x, picture.y + span.first, picture.w, span.end - span.first});
    if (!rects.empty()) SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
  }

  // The rows to draw, scaled into the window's pixels, or through a 32-bit copy (which the
  // blit clips) when the window's pixels are of another size or the picture is larger than
  // the window; the window rows drawn, from the picture's top.
  std::vector<RowSpan> draw_rows(SDL_Surface* window, const SDL_Rect& picture) {
    SDL_Surface* target = window;
    const bool inside = picture.x >= 0 && picture.y >= 0 && picture.x + picture.w <= window->w &&
                        picture.y + picture.h <= window->h;
    if (window->format->BytesPerPixel != 4 || !inside) {
      if (!converted_ || converted_->w != picture.w || converted_->h != picture.h) {
        if (converted_) SDL_FreeSurface(converted_);
        converted_ = SDL_CreateRGBSurfaceWithFormat(0, picture.w, picture.h, 32, SDL_PIXELFORMAT_XRGB8888);
        if (!converted_) return {};
        rows_to_draw_.set();
      }
      target = converted_;
    }
    if (palette_format_ != target->format->format) {
      palette_format_ = target->format->format;
      for (size_t i = 0; i < palette_.size(); ++i) {
        palette_[i] = SDL_MapRGB(target->format, colours_[i * 3], colours_[i * 3 + 1], colours_[i * 3 + 2]);
      }
      rows_to_draw_.set();
    }
    scaler_.resize(picture.w, picture.h);
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return {};
    uint8_t* area = static_cast<uint8_t*>(target->pixels);
    if (target == window) area += picture.y * window->pitch + picture.x * 4;
    const std::vector<RowSpan> drawn = scaler_.draw(frame_.data(), palette_.data(), rows_to_draw_, area, target->pitch);
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    rows_to_draw_.reset();
    if (target != window) {
      SDL_Rect at = picture;
      SDL_BlitSurface(converted_, nullptr, window, &at);
    }
    return drawn;
  }

  // The page over the picture, painted again only when it or the picture's size changed.
  void draw_overlay(SDL_Surface* window, SDL_Rect picture) {
    if (!overlay_) return;
    if (overlay_stale_ || !overlay_layer_ || overlay_layer_->w != picture.w || overlay_layer_->h != picture.h) {
      overlay_stale_ = false;
      if (overlay_layer_) SDL_FreeSurface(overlay_layer_);
      const OverlayLayer layer = paint_overlay(*overlay_, picture.w, picture.h);
      overlay_layer_ = SDL_CreateRGBSurfaceWithFormat(0, layer.width, layer.height, 32, SDL_PIXELFORMAT_ARGB8888);
      if (!overlay_layer_) return;
      for (int row = 0; row < layer.height; ++row) {
        std::memcpy(static_cast<uint8_t*>(overlay_layer_->pixels) + row * overlay_layer_->pitch,
                    layer.pixels.data() + static_cast<size_t>(row) * static_cast<size_t>(layer.width),
                    static_cast<size_t>(layer.width) * 4);
      }
      SDL_SetSurfaceBlendMode(overlay_layer_, SDL_BLENDMODE_BLEND);
    }
    SDL_BlitSurface(overlay_layer_, nullptr, window, &picture);
  }

  // White text on a black band at the picture's left, at the program's note row (clear of its
  // status lines), in pixels of the picture's scale.
  void draw_note(SDL_Surface* window, const SDL_Rect& picture) {
    // An open page says itself what the note would ("paused"), where the note would cover it.
    if (note_.empty() || overlay_) return;
    const std::u32string note = code_points(note_);
    // In the picture's own pixels when the note fits so, smaller when not, its end kept last.
    int px = std::max(1, picture.h / 200);
    while (px > 1 && static_cast<int>(note.size()) * (kNoteGlyphWidth + 1) * px + 4 * px > picture.w) --px;
    const int advance = (kNoteGlyphWidth + 1) * px;
    const int max_chars = std::max(1, (picture.w - 4 * px) / advance);
    const std::u32string text = note.size() > static_cast<size_t>(max_chars)
                                    ? note.substr(note.size() - static_cast<size_t>(max_chars))
                                    : note;
    SDL_Rect band{picture.x, picture.y + picture.h * note_row_ / 200, static_cast<int>(text.size()) * advance + 3 * px,
                  (kNoteGlyphHeight + 4) * px};
    SDL_FillRect(window, &band, SDL_MapRGB(window->format, 0, 0, 0));
    const Uint32 white = SDL_MapRGB(window->format, 255, 255, 255);
    for (size_t i = 0; i < text.size(); ++i) {
      const NoteGlyph& g = note_glyph(text[i]);
      for (int row = 0; row < kNoteGlyphHeight; ++row) {
        for (int column = 0; column < kNoteGlyphWidth; ++column) {
          if (!(g.rows[row] & (0x10 >> column))) continue;
          SDL_Rect dot{band.x + 2 * px + static_cast<int>(i) * advance + column * px, band.y + 2 * px + row * px, px, px};
          SDL_FillRect(window, &dot, white);
        }
      }
    }
  }

  // Game controllers through SDL's mapping database and the user's own mappings; pads come
  // and go while the program runs.
  void start_pads(const std::string& mappings) {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
      std::fprintf(stderr, "%s: no gamepads: %s\n", command_name_.c_str(), SDL_GetError());
      return;
    }
    std::string error;
    if (!mappings.empty() && !read_pad_mappings(mappings, SDL_GetPlatform(), pad_mappings_, error)) {
      std::fprintf(stderr, "%s: %s\n", command_name_.c_str(), error.c_str());
    }
  }

  // The user's mapping of a joystick goes to SDL when the joystick comes, each added once:
  // adding a whole file to SDL's list one by one would take time growing with its square.
  void joystick_added(int device) {
    if (pad_mappings_.empty()) return;
    char guid[33];
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(device), guid, sizeof guid);
    auto mapping = pad_mappings_.find(pad_mapping_key(guid, false));
    if (mapping == pad_mappings_.end()) mapping = pad_mappings_.find(pad_mapping_key(guid, true));
    if (mapping != pad_mappings_.end() && SDL_GameControllerAddMapping(mapping->second.c_str()) < 0) {
      std::fprintf(stderr, "%s: the pad mapping for %s: %s\n", command_name_.c_str(), guid, SDL_GetError());
    }
  }

  void pad_added(int device) {
    if (!SDL_IsGameController(device)) return;
    SDL_GameController* pad = SDL_GameControllerOpen(device);
    if (!pad) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
    if (pad_number(id) >= 0) {
      SDL_GameControllerClose(pad);  // already open
      return;
    }
    auto free_slot = std::find(pads_.begin(), pads_.end(), nullptr);
    if (free_slot == pads_.end()) free_slot = pads_.insert(pads_.end(), nullptr);
    *free_slot = pad;
    const int number = static_cast<int>(free_slot - pads_.begin());
    const char* name = SDL_GameControllerName(pad);
    show_note("pad " + std::to_string(number) + ": " + (name ? name : "gamepad"));
  }

  void pad_gone(HostEvents& events, SDL_JoystickID id) {
    const int number = pad_number(id);
    if (number < 0) return;
    SDL_GameControllerClose(pads_[static_cast<size_t>(number)]);
    pads_[static_cast<size_t>(number)] = nullptr;
    events.pad_removed(number);
  }

  int pad_number(SDL_JoystickID id) const {
    for (size_t i = 0; i < pads_.size(); ++i) {
      if (pads_[i] && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pads_[i])) == id) return static_cast<int>(i);
    }
    return -1;
  }

  void pad_button(HostEvents& events, const SDL_ControllerButtonEvent& b) {
    const int number = pad_number(b.which);
    const char* name = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(b.button));
    const auto control = name ? pad_control_by_name(name) : std::nullopt;
    if (number >= 0 && control) events.pad_control(number, *control, b.state == SDL_PRESSED ? 1 : 0);
  }

  void pad_axis(HostEvents& events, const SDL_ControllerAxisEvent& a) {
    const int number = pad_number(a.which);
    const char* name = SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(a.axis));
    const auto control = name ? pad_control_by_name(name) : std::nullopt;
    if (number >= 0 && control && is_axis(*control)) events.pad_control(number, *control, a.value);
  }

  static void audio_callback(void* userdata, Uint8* stream, int bytes) {
    auto* self = static_cast<SdlHost*>(userdata);
    auto* out = reinterpret_cast<int16_t*>(stream);
    const size_t count = static_cast<size_t>(bytes) / 2;
    const Time now = self->wall_now();
    std::lock_guard guard(self->audio_mutex_);
    std::deque<int16_t>& queued = self->queued_;
    const size_t n = std::min(count, queued.size());
    std::copy(queued.begin(), queued.begin() + static_cast<long>(n), out);
    queued.erase(queued.begin(), queued.begin() + static_cast<long>(n));
    std::fill(out + n, out + count, int16_t{0});
    AudioPosition& audio = self->audio_;
    audio.queued = static_cast<int64_t>(queued.size());
    audio.taken_at = now;
    audio.last_full = n == count;
    ++audio.buffers;
    if (n < count) ++audio.short_buffers;
  }

  PictureRect picture_rect() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return integer_scale_ ? fit_integer(w, h) : fit_aspect(w, h);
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
        const uint16_t code = set1_code(e.key.keysym.scancode);
        if (alt_enter(e.key, e.type == SDL_KEYDOWN)) break;
        if (const auto command = hotkey_command(code)) {
          // Never passed to the program.
          if (e.type != SDL_KEYDOWN) break;
          if (*command == HostCommand::Fullscreen) {
            toggle_fullscreen();
          } else {
            events.host_command(*command);
          }
          break;
        }
        if (code != 0) events.host_key(code, e.type == SDL_KEYDOWN);
        break;
      }
      case SDL_MOUSEMOTION:
        pointer(events, e.motion.x, e.motion.y);
        break;
      case SDL_MOUSEWHEEL: {
        // SDL counts a turn away from the user as positive, the driver towards the user.
        const int away = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        if (away != 0) events.host_wheel(-away);
        break;
      }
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
          redraw(true);  // the picture is the host's own: no poll point of the program changes
        } else if (e.window.event == SDL_WINDOWEVENT_LEAVE) {
          over_picture_ = false;
          update_pointer();
        } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
          events.focus_changed(e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED);
        }
        break;
      case SDL_JOYDEVICEADDED:
        joystick_added(e.jdevice.which);
        break;
      case SDL_CONTROLLERDEVICEADDED:
        pad_added(e.cdevice.which);
        break;
      case SDL_CONTROLLERDEVICEREMOVED:
        pad_gone(events, e.cdevice.which);
        break;
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP:
        pad_button(events, e.cbutton);
        break;
      case SDL_CONTROLLERAXISMOTION:
        pad_axis(events, e.caxis);
        break;
      default:
        break;
    }
  }

  // Window coordinates to driver coordinates (0-639 x 0-199) through the picture's place.
  void pointer(HostEvents& events, int wx, int wy) {
    const PictureRect r = picture_rect();
    const double px = wx - r.x, py = wy - r.y;
    over_picture_ = px >= 0 && py >= 0 && px < r.w && py < r.h;
    update_pointer();
    const int x = std::clamp(static_cast<int>(px * 640 / std::max(1, r.w)), 0, 639);
    const int y = std::clamp(static_cast<int>(py * 200 / std::max(1, r.h)), 0, 199);
    events.host_mouse(x, y, buttons_);
  }

  void update_pointer() { SDL_ShowCursor(pointer_hidden_ && over_picture_ ? SDL_DISABLE : SDL_ENABLE); }

  // Alt+Enter switches fullscreen as F11 does, the Enter going neither down nor up to the
  // program (the Alt, pressed first, has reached it as any key does).
  bool alt_enter(const SDL_KeyboardEvent& key, bool down) {
    const SDL_Scancode s = key.keysym.scancode;
    if (s != SDL_SCANCODE_RETURN && s != SDL_SCANCODE_KP_ENTER) return false;
    if (!down) {
      const bool held = alt_enter_held_;
      alt_enter_held_ = false;
      return held;
    }
    if (!(key.keysym.mod & KMOD_ALT)) return false;
    alt_enter_held_ = true;
    toggle_fullscreen();
    return true;
  }

  void toggle_fullscreen() {
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  }

  bool integer_scale_;
  std::string command_name_;
  int note_row_ = 0;
  std::vector<SDL_GameController*> pads_;  // by pad number; null where a pad was removed
  PadMappings pad_mappings_;  // the user's file, by GUID
  std::string note_;
  uint64_t note_until_ms_ = 0;  // when the note goes; 0 for one that stays
  std::optional<OverlayView> overlay_;     // the page over the picture, if one is open
  SDL_Surface* overlay_layer_ = nullptr;   // the page painted at the picture's size
  bool overlay_stale_ = false;             // the page changed since it was painted
  bool paused_ = false;
  SDL_Window* window_ = nullptr;
  std::array<uint8_t, kPictureWidth * kPictureHeight> frame_{};  // the picture shown, colour numbers
  std::array<uint8_t, 256 * 3> colours_{};  // their colours
  std::array<uint32_t, 256> palette_{};     // the colours as pixels of palette_format_
  Uint32 palette_format_ = SDL_PIXELFORMAT_UNKNOWN;
  std::bitset<kPictureHeight> rows_to_draw_;  // picture rows changed since they were drawn
  bool has_picture_ = false;
  PictureScaler scaler_;
  SDL_Surface* converted_ = nullptr;     // the scaled picture, for a window of other than 32-bit pixels
  SDL_Surface* last_window_ = nullptr;   // the window surface the bars were painted on
  SDL_AudioDeviceID device_ = 0;
  std::mutex audio_mutex_;  // the device's callback runs on SDL's audio thread
  std::deque<int16_t> queued_;  // queued, not yet taken by the device
  AudioPosition audio_;
  uint64_t start_ = 0, frequency_ = 1;
  bool alt_enter_held_ = false;
  Time last_pump_ = -kSecond;
  SDL_Rect picture_{0, 0, 320, 240};
  uint16_t buttons_ = 0;
  bool pointer_hidden_ = false;
  bool over_picture_ = false;
};

}  // namespace

void register_sdl_backend() {
  register_backend({"sdl", true, [](const HostSetup& setup) -> std::unique_ptr<Host> {
                      return std::make_unique<SdlHost>(setup);
                    }});
}

}  // namespace pc
