// The session's input: the host's events made the run's input (live events at the next whole
// millisecond, headless at once), and each event the queue hands over delivered to the program,
// the host's controls or the network game's gate.
#include <algorithm>

#include "wormpit/pc/scan_codes.h"
#include "wormpit/runtime/session.h"

namespace pc {

void Session::queue_live(ScriptEvent e) {
  if (options_.headless) {
    // No window gives these (a program embedding the machine does): they go in at once.
    e.set_ms(whole_ms(script_now()));
    apply_script_event(e);
    return;
  }
  // The first whole millisecond after now: every poll point at or after it comes later.
  e.set_ms(whole_ms(script_now()) + 1);
  live_input_at_ = now();
  if (!input_.live().replace_motion(e)) input_.live().add(e);
}

void Session::host_key(uint16_t code, bool down) {
  // The host's pages take their keys at once, paused or not; the program never sees them.
  if (down && controls_.page_key(code)) return;
  // While paused, new presses are not kept for later; releases are, so no key stays held.
  if (controls_.paused() && down) return;
  if (!options_.replay_file.empty()) {
    // A replay takes no keys but Esc, which ends it.
    if (code == pc::scan_codes::kScanEsc && down) quit_ = true;
    return;
  }
  ScriptEvent e;
  e.kind = down ? ScriptEvent::Kind::KeyDown : ScriptEvent::Kind::KeyUp;
  e.code = code;
  e.host = true;
  queue_live(e);
}

void Session::host_mouse(int x, int y, uint16_t buttons) {
  if (!options_.replay_file.empty()) return;
  ScriptEvent e;
  e.kind = ScriptEvent::Kind::Mouse;
  e.x = x;
  e.y = y;
  e.buttons = buttons;
  queue_live(e);
}

void Session::request_quit() {
  if (!options_.replay_file.empty()) {
    quit_ = true;
    return;
  }
  if (end_queued_) return;
  end_queued_ = true;
  ScriptEvent e;
  e.kind = ScriptEvent::Kind::End;
  queue_live(e);
}

void Session::press_pc_key(uint16_t code, bool down) {
  if (InputGate* gate = input_.gate()) {
    gate->local_key(applying_ms_, code, down);
    return;
  }
  play_pc_key(code, down);
}

// The PC keys the program gets, from a script line, a host key through the bindings, a pad or
// a network game's stream: what a record holds.
void Session::play_pc_key(uint16_t code, bool down) {
  ScriptEvent seen;
  seen.ms = applying_ms_;
  seen.kind = down ? ScriptEvent::Kind::KeyDown : ScriptEvent::Kind::KeyUp;
  seen.code = code;
  input_.record(seen);
  machine_->keyboard.key(code, down, now());
}

void Session::host_wheel(int steps) {
  if (!options_.replay_file.empty()) return;
  ScriptEvent e;
  e.kind = ScriptEvent::Kind::Wheel;
  e.value = steps;
  queue_live(e);
}

void Session::apply_script_event(const ScriptEvent& e) {
  applying_ms_ = e.ms;
  switch (e.kind) {
    case ScriptEvent::Kind::KeyDown:
    case ScriptEvent::Kind::KeyUp: {
      const bool down = e.kind == ScriptEvent::Kind::KeyDown;
      if (e.host) {
        host_position(e.code, down);
      } else {
        press_pc_key(e.code, down);
      }
      break;
    }
    case ScriptEvent::Kind::Mouse:
      input_.record(e);
      machine_->mouse.report(e.x, e.y, e.buttons);
      break;
    case ScriptEvent::Kind::Wheel:
      input_.record(e);
      machine_->mouse.host_wheel(e.value);
      break;
    case ScriptEvent::Kind::Pad:  // recorded as the PC keys it gives
      if (!controls_.page_pad_control(e.pad, e.control, e.value)) {
        input_map_.pad_control(e.pad, e.control, e.value);
      }
      break;
    case ScriptEvent::Kind::Pause:
    case ScriptEvent::Kind::Resume:
      input_.record(e);
      controls_.apply_pause(e.kind == ScriptEvent::Kind::Pause);
      break;
    case ScriptEvent::Kind::End:
      input_.record(e);
      quit_ = true;
      break;
  }
}

void Session::play_key(int64_t ms, uint16_t code, bool down) {
  ScriptEvent e;
  e.set_ms(ms);
  e.kind = down ? ScriptEvent::Kind::KeyDown : ScriptEvent::Kind::KeyUp;
  e.code = code;
  input_.peer().add(e);
}

void Session::play_end(int64_t ms) {
  ScriptEvent e;
  e.set_ms(ms);
  e.kind = ScriptEvent::Kind::End;
  input_.peer().add(e);
}

// One key of the stream a poll point, at the first at or after its time, and an end due as
// well at once: as a replay of the record delivers them.
void Session::deliver_stream_key() {
  QueuedInput& peer = input_.peer();
  auto due = [&] { return peer.next() && peer.next()->at <= script_now(); };
  if (!due()) return;
  ScriptEvent e = *peer.next();
  peer.pop();
  if (e.kind != ScriptEvent::Kind::End) {
    applying_ms_ = e.ms;
    play_pc_key(e.code, e.kind == ScriptEvent::Kind::KeyDown);
    if (!due() || peer.next()->kind != ScriptEvent::Kind::End) return;
    e = *peer.next();
    peer.pop();
  }
  apply_script_event(e);
}

void Session::pad_control(int pad, PadControl control, int value) {
  if (controls_.page_pad_control(pad, control, value)) return;
  // As with keys, a press while paused is not kept; a release is (a stick counts as centred).
  const bool paused = controls_.paused();
  if (paused && !is_axis(control) && value != 0) return;
  if (!options_.replay_file.empty()) return;
  ScriptEvent e;
  e.kind = ScriptEvent::Kind::Pad;
  e.pad = pad;
  e.control = control;
  e.value = paused && is_axis(control) ? 0 : value;
  queue_live(e);
}

void Session::pad_removed(int pad) {
  applying_ms_ = whole_ms(script_now());
  input_map_.pad_removed(pad);
}

void Session::host_position(uint16_t code, bool down) {
  if (down && controls_.page_key(code)) return;
  input_map_.host_key(code, down);
}

void Session::queue_pause(bool pause, bool at_once) {
  ScriptEvent e;
  e.kind = pause ? ScriptEvent::Kind::Pause : ScriptEvent::Kind::Resume;
  if (!at_once) {
    queue_live(e);
    return;
  }
  e.ms = whole_ms(script_now());
  apply_script_event(e);
}

void Session::rebind(const Settings& settings) {
  // Keys held under the old bindings are let go, so none stays down under the new ones.
  applying_ms_ = whole_ms(script_now());
  input_map_.release_all();
  input_map_ = InputMap(settings, [this](uint16_t code, bool down) { press_pc_key(code, down); });
}

}  // namespace pc
