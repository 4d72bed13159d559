// The session's waits: the program's idle() and wait_until() run the machine through the pacer
// between poll points, where the host's events, the input due, the pause and the picture are
// served.
#include <algorithm>
#include <cstdio>

#include "wormpit/runtime/session.h"

namespace pc {

// The program's clock is emulated time in every backend, so a scripted line or a record reaches
// the program at the same poll point in a window or a page as headless.
Time Session::now() { return machine_->time(); }

void Session::serve_host() {
  machine_->vga.note_write_chance();  // the program ran since it was last here
  host_->pump(*this);
  present_if_changed(now());
  check_quit();
}

void Session::set_input_gate(InputGate* gate) {
  input_.set_gate(gate);
  pacer_->set_horizon(gate ? this : nullptr);
  // The game begins: its pictures are paced from here as in the replay of its record, whatever
  // was shown while the players met.
  if (gate) presenter_->restart();
}

Time Session::limit() { return ms_to_time(input_.gate()->limit_ms()) - script_offset_ - 1; }

void Session::wait(Time timeout) { input_.gate()->wait(wait_ms(timeout)); }

bool Session::served() {
  input_.gate()->poll(whole_ms(script_now()));
  return !quit_requested();
}

void Session::poll_point() {
  host_->pump(*this);
  if (InputGate* gate = input_.gate()) {
    gate->poll(whole_ms(script_now()));
    deliver_stream_key();
  }
  // Scripted events: at most one per poll point, at the first one at or after its time.
  if (const ScriptEvent* e = input_.next_local(); e && e->at <= script_now()) {
    apply_script_event(input_.take_local());
    // An end due as well comes at once, as a time limit would: the record of a run cut there
    // holds the last event delivered right before its end.
    if (const ScriptEvent* end = input_.next_local();
        end && end->kind == ScriptEvent::Kind::End && end->at <= script_now()) {
      apply_script_event(input_.take_local());
    }
  }
  if (controls_.paused()) stay_paused();
  const Time t = now();
  deliver_input();
  present_if_changed(t);
  // An end the script delivered at this poll point is the record's end already.
  if (time_limit_at_ >= 0 && script_now() >= time_limit_at_ && !time_limit_reached_ &&
      !quit_) {
    time_limit_reached_ = true;
    ScriptEvent end;
    end.ms = options_.time_limit_ms;
    end.kind = ScriptEvent::Kind::End;
    input_.record(end);
  }
  check_quit();
}

void Session::throw_quit() {
  quit_thrown_ = true;
  throw QuitRequest{};
}

void Session::idle() {
  if (quit_thrown_) return;
  machine_->vga.note_write_chance();  // the program ran since its last wait
  poll_point();
  Time wake = next_input_time();
  const Time cap = now() + kIdleLongest;
  if (wake < 0 || wake > cap) wake = cap;
  run_to(wake);
  poll_point();
  machine_->mouse.program_looked();
}

void Session::wait_until(Time deadline) {
  machine_->vga.note_write_chance();  // the program ran since its last wait
  for (;;) {
    poll_point();
    if (quit_thrown_) return;
    if (now() >= deadline) {
      deadline_reached_at_ = now();
      return;
    }
    Time wake = next_input_time();
    if (wake < 0 || wake > deadline) wake = deadline;
    run_to(wake);
  }
}

void Session::run_to(Time wake) {
  const Time look = presenter_->wake_for_picture(wake);
  // A still picture looked at again finds nothing new, unless the program draws: it draws at
  // every refresh, or answers input, or goes on after a wait of its own that ended.
  const Time t = now();
  const bool picture_may_come = presenter_->pictures_coming(t) || t - live_input_at_ <= 2 * kRefreshPeriod ||
                                t - deadline_reached_at_ <= kRefreshPeriod;
  pacer_->run_to(look, *this, picture_may_come ? look : wake);
}

void Session::stay_paused() {
  // The script's clock goes on while the program's stands still: headless from one line to
  // the next, in a window with the wall clock; the time it went on is added to the offset. The
  // pause ends at the instant of the line that ends it, in a window as headless, so a record
  // of a paused game replays exactly.
  //
  // A replay passes over the record's pauses (--replay-pauses sits through them, at the
  // replay's speed); the viewer's own pause of a replay holds the record's clock too.
  const Time paused_at = script_now();
  const bool replaying = !options_.replay_file.empty();
  controls_.pause_begins();
  Time wall_last = host_->wall_now();
  Time script_wall = 0;  // the wall time the script's clock went on
  Time script_clock = paused_at;
  pause_clock_ = paused_at;
  while (controls_.paused() && !quit_requested()) {
    if (options_.headless && !input_.next_local()) {
      std::fprintf(stderr, "%s: the script ends while paused\n", options_.command_name.c_str());
      quit_ = true;
      break;
    }
    if (options_.headless || (controls_.passes_over_pause() && input_.next_local())) {
      if (!options_.headless) host_->pump(*this);
      script_clock = std::max(script_clock, ms_to_time(input_.next_local()->ms));
    } else {
      pacer_->run_to(now() + kIdleLongest, *this);
      host_->pump(*this);
      const Time wall = host_->wall_now();
      if (!(replaying && controls_.viewer_paused())) script_wall += (wall - wall_last) * pacer_->speed();
      wall_last = wall;
      script_clock = paused_at + ms_to_time(time_to_ms(script_wall));
    }
    pause_clock_ = script_clock;
    if (input_.next_local() && ms_to_time(input_.next_local()->ms) <= script_clock) {
      const Time due = ms_to_time(input_.next_local()->ms);
      apply_script_event(input_.take_local());
      if (!controls_.paused()) script_clock = std::max(paused_at, due);
    }
    if (options_.time_limit_ms >= 0 && script_clock >= ms_to_time(options_.time_limit_ms)) time_limit_reached_ = true;
  }
  pause_clock_ = -1;
  script_offset_ += script_clock - paused_at;
}

}  // namespace pc
