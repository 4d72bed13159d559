// A run of the virtual PC, its lifetime and options: the data directory, the machine and its
// backend (window or headless), started again for --again, and the end. It answers the
// program's waits, with a poll point before and after each step, and holds the run's parts:
// the input queue, the presenter, the host's controls and the pacer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "wormpit/pc/devices.h"
#include "wormpit/host/host.h"
#include "wormpit/pc/machine.h"
#include "wormpit/pc/wait_service.h"
#include "wormpit/runtime/host_controls.h"
#include "wormpit/runtime/input_map.h"
#include "wormpit/runtime/input_queue.h"
#include "wormpit/runtime/options.h"
#include "wormpit/runtime/overlay.h"
#include "wormpit/runtime/pacer.h"
#include "wormpit/runtime/presenter.h"
#include "wormpit/runtime/script.h"
#include "wormpit/runtime/settings.h"

namespace pc {

class Session : public HostEvents, public WaitService, private HostControls::Run, private Horizon {
 public:
  // Starts the machine and its backend. Throws UsageError for a bad --data or --keys.
  explicit Session(const Options& options, const Settings& settings = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Machine& machine() { return *machine_; }
  const Options& options() const { return options_; }
  const Settings& settings() const { return controls_.settings(); }
  bool headless() const { return options_.headless; }
  // The directories looked in for the data files, in order (see data_dir.h).
  const std::vector<std::string>& data_places() const { return data_places_; }

  // The program begins to end: takes the --screenshot picture (once).
  void program_ending();
  // The run is over: takes the --screenshot picture if that has not been done, stops the
  // backend and finishes the --wav file. False when a capture could not be written whole (the
  // message, naming the file and the reason, is printed). Done once; the destructor does it
  // if no one has.
  bool finish();
  // The run failed before its end: the --wav file is not written (the target stays as it was).
  void discard_captures();
  // The program ended and starts again: a fresh machine in the same window; scripted input
  // and the time limit go on counting from the session's start.
  void restart();
  // The player left the program by its own way out (Esc at the game's title): --again does
  // not start it again, where the host has no fresh run of its own to offer.
  void leave() { left_ = !host_->asks_before_restart(); }
  bool left() const { return left_; }
  bool paused() const { return controls_.paused(); }

  // ---- records ----
  // A line "# <name> <value>" for the record's header (the program's own settings a replay
  // needs, such as its seed); nothing without --record.
  void note_in_record(const std::string& name, const std::string& value);
  // A value of the header of the --keys or --replay file, if it has one.
  std::optional<std::string> script_value(const std::string& name) const { return input_.script().value(name); }
  // Where that value is, for a message: "FILE:LINE".
  std::string script_value_place(const std::string& name) const { return input_.script().place(name); }
  // Ends the record; false with `error` naming the file and the reason if it could not be written.
  bool finish_record(std::string& error);

  // ---- a network game ----
  // The gate outlives the session's use of it or is unset first; none: no network game.
  void set_input_gate(InputGate* gate);
  // A key of the stream at emulated millisecond `ms` (not before the last one): delivered as
  // a keys file's line is, at the first poll point at or after it, and recorded.
  void play_key(int64_t ms, uint16_t code, bool down);
  // The stream ends at `ms` (after its keys): the program is asked to end there, as a record's
  // end line asks it in a replay.
  void play_end(int64_t ms);
  // The time of day the machine starts from: the session's own, or a network host's taken
  // before anything ran (and written in the record).
  uint32_t time_of_day() const { return start_time_of_day_; }
  void set_time_of_day(uint32_t time_of_day);
  // The window's events and picture, without emulated time passing (before a game begins).
  void serve_host();
  void show_note(const std::string& text) { host_->show_note(text); }
  // The program's keys and texts for the host's help page: F1 and F10 open the help and the
  // options from now on (see overlay.h), headless or where the host draws them. The first
  // time, with no settings file, a note says so.
  void set_guide(ProgramGuide guide) { controls_.set_guide(std::move(guide)); }
  const Overlay& overlay() const { return controls_.overlay(); }

  // ---- from the backend ----
  void host_key(uint16_t code, bool down) override;
  void host_mouse(int x, int y, uint16_t buttons) override;
  void host_wheel(int steps) override;
  void request_quit() override;
  void repaint() override { presenter_->repaint(); }
  Time input_due() const override { return next_input_time(); }
  void pad_control(int pad, PadControl control, int value) override;
  void pad_removed(int pad) override;
  void host_command(HostCommand command) override { controls_.command(command); }
  void focus_changed(bool focused) override { controls_.focus_changed(focused); }
  // The next moment something scripted is due (script event or key repeat), or -1. Asked at
  // every step of a wait.
  Time next_input_time() const {
    // A key's repeat is input as a scripted line is: a wait stops there for a poll point, which
    // a network game's wait up to its limit would otherwise run past.
    Time next = machine_->keyboard.next_repeat();
    if (const Time due = input_.next_at(); due >= 0) {
      const Time at = due - script_offset_;
      next = next < 0 ? at : std::min(next, at);
    }
    if (time_limit_at_ >= 0) {
      const Time limit = time_limit_at_ - script_offset_;
      next = next < 0 ? limit : std::min(next, limit);
    }
    return next;
  }
  // Runs the machine through the pacer to `wake`, or earlier to a look at the picture; the host
  // is awake for the look only while a picture may come of it.
  void run_to(Time wake);

  // ---- the wait primitive ----
  void idle() override;
  void wait_until(Time deadline) override;
  Time now() override;
  bool quit_requested() const override { return quit_ || time_limit_reached_; }
  void set_cursor_visible(bool visible) override { host_->set_pointer_hidden(visible); }
  const Presenter& presenter() const override { return *presenter_; }

 private:
  // ---- the run's lifetime (session.cpp) ----
  void find_data();
  void start_machine();

  // ---- input (session_input.cpp) ----
  // Live input from a window is given the next whole millisecond of the session's clock and
  // then delivered as a scripted line is, so a record replays at the very same poll point.
  // Headless, where only a program embedding the machine reports host input, it goes in at once.
  void queue_live(ScriptEvent e);
  void apply_script_event(const ScriptEvent& e);
  // A key by its position on the host's keyboard: the pages', or the program's through the bindings.
  void host_position(uint16_t code, bool down);
  // A PC key of the local player's: to the gate in a network game, else to the program.
  void press_pc_key(uint16_t code, bool down);
  // The PC key going down or up, handed to the keyboard controller (which repeats it).
  void play_pc_key(uint16_t code, bool down);
  void deliver_stream_key();
  void deliver_input() {
    // The keys and mouse reports handed in at this poll point reach the program before it goes on.
    if (machine_->has_due() && interrupts_enabled()) machine_->run_due();
  }

  // ---- the waits (session_wait.cpp) ----
  void poll_point();
  // ---- the network game's gate as the pacer's horizon: time stays before the gate's limit ----
  Time limit() override;
  void wait(Time timeout) override;
  bool served() override;
  // Scripted events and the time limit count on the session's clock: the program's, plus
  // the earlier runs and, headless, the pauses of the script.
  Time script_now() { return pause_clock_ >= 0 ? pause_clock_ : now() + script_offset_; }
  // Holds the program in its poll point until the pause ends (or a quit is asked).
  void stay_paused();
  void present_if_changed(Time t) { presenter_->present_if_changed(machine_->vga, *host_, t); }
  // Looked at at every poll point: the throw itself is out of line.
  void check_quit() {
    if (quit_requested() && !quit_thrown_) throw_quit();
  }
  [[noreturn]] void throw_quit();

  // ---- for the host's controls (session_input.cpp) ----
  Host& host() override { return *host_; }
  Pacer& pacer() override { return *pacer_; }
  Mixer& mixer() override { return machine_->mixer; }
  void queue_pause(bool pause, bool at_once) override;
  void rebind(const Settings& settings) override;

  Options options_;
  std::vector<std::string> data_places_;
  std::unique_ptr<Presenter> presenter_;  // made once the data directory is the current one
  HostControls controls_;
  std::unique_ptr<Machine> machine_;
  InputMap input_map_;
  Time script_offset_ = 0;
  Time live_input_at_ = -kSecond;  // when the window's last event went into the input
  Time deadline_reached_at_ = -kSecond;  // when a wait_until() last ended at its deadline
  Time pause_clock_ = -1;   // the session's clock while paused, or -1
  uint32_t start_time_of_day_ = 0;  // of the first run; later runs go on from it
  int64_t applying_ms_ = 0;  // the time of the event being delivered, for the record
  std::unique_ptr<Host> host_;
  std::unique_ptr<Pacer> pacer_;  // runs the machine in the program's waits
  InputQueue input_;
  bool end_queued_ = false;   // the window asked the program to end
  bool quit_ = false;
  bool left_ = false;
  bool time_limit_reached_ = false;
  Time time_limit_at_ = -1;  // the time limit in machine time, or -1 for none
  bool quit_thrown_ = false;
  bool finished_ = false;
  // Longest sleep of idle(): interrupts of the program's own handlers wake it earlier.
  static constexpr Time kIdleLongest = kSecond / 20;
};

// The last whole millisecond of script time reached at `t` (time_to_ms of a script line's own
// time can come out one less, both being truncated).
int64_t whole_ms(Time t);

Session& session();

}  // namespace pc
