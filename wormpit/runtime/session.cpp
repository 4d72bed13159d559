#include "wormpit/runtime/session.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "wormpit/pc/files.h"
#include "wormpit/pc/scan_codes.h"
#include "wormpit/runtime/builtin_backends.h"
#include "wormpit/runtime/data_dir.h"

namespace pc {

namespace {

Session* g_session = nullptr;

// Headless and scripted runs see this time of day, so even a run seeded from the clock repeats
// exactly.
constexpr uint32_t kHeadlessTimeOfDay = 12 * 3600;

uint32_t host_time_of_day() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return static_cast<uint32_t>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
}

const Backend& choose_backend(bool headless) {
  register_builtin_backends();
  const Backend* backend = headless ? find_backend("headless") : default_window_backend();
  if (!backend) {
    throw std::runtime_error(headless ? "this build has no headless backend"
                                      : "this build has no window backend: run with --headless");
  }
  return *backend;
}

}  // namespace

int64_t whole_ms(Time t) {
  const int64_t ms = time_to_ms(t);
  return ms_to_time(ms + 1) <= t ? ms + 1 : ms;
}

Session& session() {
  if (!g_session) {
    std::fputs("wormpit: no session is running\n", stderr);
    std::abort();
  }
  return *g_session;
}

Session::Session(const Options& options, const Settings& settings)
    : options_(options),
      controls_(options_, settings, *this),
      input_map_(settings, [this](uint16_t code, bool down) { press_pc_key(code, down); }),
      input_(options_.command_name) {
  if (g_session) throw std::logic_error("a session is already running");
  if (!options_.keys_file.empty()) input_.script().open(options_.keys_file);
  if (!options_.replay_file.empty()) input_.script().open(options_.replay_file);
  if (!options_.data_dir.empty() && !change_dir(options_.data_dir)) {
    throw UsageError("--data: cannot change to '" + options_.data_dir + "': " + std::strerror(errno));
  }
  find_data();
  // A record that ends with its end line runs to it; anything else has a limit headless.
  const bool ends_itself = input_.script().header().record && input_.script().end_ms();
  if (options_.headless && options_.time_limit_ms < 0 && !ends_itself) options_.time_limit_ms = kDefaultHeadlessLimitMs;
  if (options_.time_limit_ms >= 0) time_limit_at_ = ms_to_time(options_.time_limit_ms);
  // Captures that cannot be written are known before the run, not after it.
  presenter_ = std::make_unique<Presenter>(options_);

  const Backend& backend = choose_backend(options_.headless);
  // A record's time of day comes back in its replay, so a game seeded from the clock repeats.
  // A scripted run sees the headless time of day in a window too, so it gives the headless run.
  const bool scripted = !options_.keys_file.empty() || !options_.replay_file.empty();
  const std::optional<uint32_t> recorded_time_of_day = input_.script().header().time_of_day;
  start_time_of_day_ = recorded_time_of_day            ? *recorded_time_of_day
                       : options_.headless || scripted ? kHeadlessTimeOfDay
                                                       : host_time_of_day();
  if (!options_.record_file.empty()) {
    input_.open_record(options_.record_file, options_.program_name, start_time_of_day_);
  }
  start_machine();
  g_session = this;
  set_wait_service(this);
  try {
    HostSetup setup{options_.program_name, settings.integer_scale, settings.fullscreen, settings.buffer,
                    settings.pad_mappings, options_.command_name, options_.note_row};
    host_ = backend.make(setup);
    pacer_ = std::make_unique<Pacer>(*host_, *machine_, backend.windowed, settings.buffer, options_.command_name);
  } catch (...) {
    host_.reset();
    set_wait_service(nullptr);
    g_session = nullptr;
    set_machine(nullptr);
    throw;
  }
  if (!options_.replay_file.empty()) controls_.update_title();
}

void Session::find_data() {
  data_places_ = {current_dir()};
  if (options_.data_files.empty()) return;
  if (!options_.data_dir.empty()) {
    const std::vector<std::string> missing = missing_files(current_dir(), options_.data_files);
    if (!missing.empty()) {
      throw std::runtime_error("--data " + options_.data_dir + ": not the data directory: it lacks " +
                               list_places(missing));
    }
    return;
  }
  std::string installed;
  const std::string exe_dir = executable_dir();
  if (!options_.installed_data.empty() && !exe_dir.empty()) {
    installed = std::filesystem::path(exe_dir + "/" + options_.installed_data).lexically_normal().string();
    if (installed.size() > 1 && installed.back() == '/') installed.pop_back();
  }
  const DataPlaces places = find_data_places(current_dir(), installed, options_.data_files);
  data_places_ = places.looked;
  if (places.chosen.empty()) {
    throw std::runtime_error("no data directory: " + describe_missing(places.looked, options_.data_files) +
                             " (--data DIR names one)");
  }
  if (places.chosen != current_dir() && !change_dir(places.chosen)) {
    throw std::runtime_error("cannot change to '" + places.chosen + "': " + std::strerror(errno));
  }
}

void Session::start_machine() {
  machine_ = std::make_unique<Machine>(options_.fm.value_or(settings().fm.value_or(preferred_fm_engine())));
  set_machine(machine_.get());
  // A run started again finds the clock gone on by the session's time, so a record replays it.
  const uint32_t tod = static_cast<uint32_t>((start_time_of_day_ + script_offset_ / kSecond) % 86400);
  machine_->rtc.set_time_of_day(tod);
  // The tick count follows the time of day, as the BIOS sets it at boot.
  bda_write32(kBdaTickCount, static_cast<uint32_t>(static_cast<uint64_t>(tod) * kPitHz / 65536));
  // The --wav file goes on across a restart, as one recording of everything played.
  machine_->mixer.capture_to(presenter_->sound_capture());
  machine_->mixer.set_played(!options_.headless);
  machine_->mixer.set_silent(options_.headless && options_.wav_file.empty());
  controls_.apply_levels();
}

Session::~Session() {
  finish();
  pacer_.reset();
  host_.reset();
  set_wait_service(nullptr);
  g_session = nullptr;
  set_machine(nullptr);
}

void Session::program_ending() { presenter_->program_ending(); }

bool Session::finish() {
  if (!finished_) {
    finished_ = true;
    program_ending();
    pacer_->stop();
  }
  return presenter_->finish(machine_->mixer);
}

void Session::discard_captures() { presenter_->discard(machine_->mixer); }

// The program's clock is emulated time in every backend, so a scripted line or a record reaches
// the program at the same poll point in a window or a page as headless.
Time Session::now() { return machine_->time(); }

void Session::note_in_record(const std::string& name, const std::string& value) {
  input_.record("# " + name + " " + value + "\n");
}

bool Session::finish_record(std::string& error) { return input_.finish_record(whole_ms(script_now()), error); }

void Session::queue_live(ScriptEvent e) {
  if (options_.headless) {
    // No window gives these (a program embedding the machine does): they go in at once.
    e.set_ms(whole_ms(script_now()));
    apply_script_event(e);
    return;
  }
  // The first whole millisecond after now: every poll point at or after it comes later.
  e.set_ms(whole_ms(script_now()) + 1);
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

Time Session::next_input_time() const {
  // A key's repeat is input as a scripted line is: a wait stops there for a poll point, which a
  // network game's wait up to its limit would otherwise run past.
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

void Session::set_time_of_day(uint32_t time_of_day) {
  start_time_of_day_ = time_of_day % 86400;
  machine_->rtc.set_time_of_day(start_time_of_day_);
  bda_write32(kBdaTickCount, static_cast<uint32_t>(static_cast<uint64_t>(start_time_of_day_) * kPitHz / 65536));
  note_in_record("time-of-day", std::to_string(start_time_of_day_) + " (the network game's)");
}

void Session::serve_host() {
  host_->pump(*this);
  present_if_changed(now());
  check_quit();
}

void Session::set_input_gate(InputGate* gate) {
  input_.set_gate(gate);
  pacer_->set_horizon(gate ? this : nullptr);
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

void Session::check_quit() {
  if (!quit_requested() || quit_thrown_) return;
  quit_thrown_ = true;
  throw QuitRequest{};
}

void Session::deliver_input() {
  if (!interrupts_enabled()) return;
  // The keys and mouse reports handed in at this poll point reach the program before it goes on.
  machine_->run_due();
}

void Session::idle() {
  if (quit_thrown_) return;
  poll_point();
  Time wake = next_input_time();
  const Time cap = now() + kIdleLongest;
  if (wake < 0 || wake > cap) wake = cap;
  wake = presenter_->wake_for_picture(wake);
  pacer_->run_to(wake, *this);
  poll_point();
  machine_->mouse.program_looked();
}

void Session::wait_until(Time deadline) {
  for (;;) {
    poll_point();
    if (quit_thrown_ || now() >= deadline) return;
    Time wake = next_input_time();
    if (wake < 0 || wake > deadline) wake = deadline;
    wake = presenter_->wake_for_picture(wake);
    pacer_->run_to(wake, *this);
  }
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
void Session::restart() {
  pacer_->stop();
  script_offset_ += now();
  machine_->mixer.capture_to(nullptr);
  start_machine();
  host_->restart();
  pacer_->restart(*machine_);
  presenter_->restart();
  quit_thrown_ = false;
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
