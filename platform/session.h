// A run of the virtual PC: the command line's platform options, the machine, the backend
// (window or headless), scripted input, presentation and the captures.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/devices.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/script.h"

namespace pc {

// A bad command line: the message names what is wrong; the program exits with status 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline constexpr int64_t kDefaultHeadlessLimitMs = 10 * 60 * 1000;

struct Options {
  std::string data_dir;
  bool headless = false;
  std::string keys_file;
  std::string screenshot_file;
  std::string wav_file;
  int64_t time_limit_ms = -1;  // -1: none in a window, kDefaultHeadlessLimitMs headless
  std::optional<uint32_t> seed;
  std::string trace_file;
  bool help = false;
  FmEngine fm = preferred_fm_engine();  // what sounds behind the FM chip (--fm own|reference)
  std::vector<std::string> arguments;  // what is not an option, in order
};

// Which options a program takes beyond the platform's.
struct OptionSet {
  bool seed_and_trace = false;  // the game's --seed and --trace
  bool arguments = false;       // plain arguments allowed
};

// Parses the command line. Paths become absolute against the starting directory.
// Throws UsageError.
Options parse_options(int argc, char** argv, OptionSet set);
// The help text of the platform options.
std::string platform_options_help();

class Session {
 public:
  // Starts the machine and its backend. Throws UsageError for a bad --data or --keys.
  explicit Session(const Options& options);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Machine& machine() { return *machine_; }
  const Options& options() const { return options_; }
  bool headless() const { return options_.headless; }

  // The program begins to end: takes the --screenshot picture (once).
  void program_ending();

  // ---- from the backend ----
  void host_key(uint16_t code, bool down);
  void host_mouse(int x, int y, uint16_t buttons);
  void request_quit() { quit_ = true; }
  void repaint() { repaint_ = true; }
  void set_cursor_visible(bool visible) { host_->set_pointer_hidden(visible); }
  // The next moment something scripted is due (script event or key repeat), or -1.
  Time next_input_time() const;

  // ---- the wait primitive ----
  void idle();
  void wait_until(Time deadline);
  Time now();
  bool quit_requested() const { return quit_ || time_limit_reached_; }
  const std::array<uint8_t, 64000 * 3>& last_picture() const { return picture_; }

 private:
  void poll_point();
  void apply_script_event(const ScriptEvent& e);
  void deliver_input();
  void present_if_changed(Time t);
  void check_quit();

  Options options_;
  std::unique_ptr<Machine> machine_;
  std::unique_ptr<Host> host_;
  std::vector<ScriptEvent> script_;
  size_t script_next_ = 0;
  Typematic typematic_;
  struct MouseReport {
    int x, y;
    uint16_t buttons;
  };
  std::deque<MouseReport> mouse_reports_;
  bool quit_ = false;
  bool time_limit_reached_ = false;
  bool quit_thrown_ = false;
  bool repaint_ = true;
  bool ending_done_ = false;
  std::array<uint8_t, 64000> shown_frame_{};
  std::array<uint8_t, 64000 * 3> picture_{};
  uint64_t shown_dac_version_ = 0;
  uint8_t shown_mode_ = 0xFF;
  bool present_pending_ = false;  // a changed picture waits for the display's next refresh
  Time present_due_ = 0;
  bool frame_changed_ = false;    // the frame buffer differs from the picture shown
  Time next_frame_check_ = 0;     // when the frame buffer is compared again
  static constexpr Time kFrameCheckPeriod = kSecond / 70;
  // In a window a still picture is looked at less and less often (down to the longest idle
  // sleep), so a program waiting for a key does not wake 70 times a second; input or a change
  // brings the full rate back at once.
  Time frame_check_interval_ = kFrameCheckPeriod;
  // Longest sleep of idle(): interrupts of the program's own handlers wake it earlier.
  static constexpr Time kIdleLongest = kSecond / 20;
};

Session& session();
bool session_running();

}  // namespace pc
