// The session's controls of its own, around the program: gamepads, pause, the sound levels,
// the screenshot hotkey and starting the program again.
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "wormpit/runtime/capture.h"
#include "wormpit/runtime/pictures_dir.h"
#include "wormpit/runtime/overlay.h"
#include "wormpit/runtime/session.h"

namespace pc {

namespace {

constexpr int kLevelStep = 10;
constexpr int kFastSpeed = 4;

float level_gain(int master, int group, bool mute) {
  return mute ? 0.0f : static_cast<float>(master) / 100.0f * static_cast<float>(group) / 100.0f;
}

// "wormpit-2026-12-20-153012.png", with "-2", "-3", ... for more in the same second.
std::filesystem::path screenshot_name(const std::filesystem::path& dir) {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
  std::filesystem::path path = dir / (std::string("wormpit-") + stamp + ".png");
  for (int n = 2; std::filesystem::exists(path); ++n) {
    path = dir / (std::string("wormpit-") + stamp + "-" + std::to_string(n) + ".png");
  }
  return path;
}

}  // namespace

void Session::pad_control(int pad, PadControl control, int value) {
  if (!is_axis(control) && value != 0 && overlay_.pad_button(pad, control, settings_)) return;
  // As with keys, a press while paused is not kept; a release is (a stick counts as centred).
  if (paused_ && !is_axis(control) && value != 0) return;
  if (!options_.replay_file.empty()) return;
  ScriptEvent e;
  e.kind = ScriptEvent::Kind::Pad;
  e.pad = pad;
  e.control = control;
  e.value = paused_ && is_axis(control) ? 0 : value;
  queue_live(e);
}

void Session::pad_removed(int pad) {
  applying_ms_ = whole_ms(script_now());
  input_map_.pad_removed(pad);
}

void Session::host_command(HostCommand command) {
  switch (command) {
    case HostCommand::Pause:
      if (overlay_.open()) break;  // the pages hold the pause while they are open
      paused_by_focus_ = false;
      request_pause(!paused_);
      break;
    case HostCommand::Mute:
      settings_.mute = !settings_.mute;
      apply_levels();
      host_->show_note(settings_.mute ? "sound off" : "sound on");
      break;
    case HostCommand::VolumeDown:
      change_level(-kLevelStep);
      break;
    case HostCommand::VolumeUp:
      change_level(kLevelStep);
      break;
    case HostCommand::Screenshot:
      take_screenshot();
      break;
    case HostCommand::FastForward:
      toggle_fast_forward();
      break;
    case HostCommand::Fullscreen:  // the window's own business
      break;
  }
}

void Session::focus_changed(bool focused) {
  // A run driven by a script or bounded by a time limit is nobody's game at the keyboard: it
  // goes on whichever window has the focus (other windows on a test display take it).
  const bool automated = !options_.keys_file.empty() || options_.time_limit_ms >= 0;
  if (options_.headless || automated || !settings_.pause_on_focus_loss) return;
  // The flag stands from the moment the pause is asked for, so a focus that comes back before
  // the queued pause is applied still resumes it.
  if (!focused && !paused_ && !paused_by_focus_) {
    paused_by_focus_ = true;
    request_pause(true);
  } else if (focused && paused_by_focus_) {
    paused_by_focus_ = false;
    request_pause(false);
  }
}

void Session::request_pause(bool pause) {
  // A live game's pause is input like any other, at its own instant, so a record holds it; a
  // replay's is the viewer's and takes effect at once.
  if (options_.headless || !options_.replay_file.empty()) {
    // Resuming the record's own pause passes over the rest of it: the replay goes on at the
    // instant the record resumed, as it must to stay the game that was played.
    if (!pause && paused_ && !viewer_paused_) {
      pass_over_pause_ = true;
      return;
    }
    viewer_paused_ = pause;
    set_paused(pause);
    return;
  }
  ScriptEvent e;
  e.kind = pause ? ScriptEvent::Kind::Pause : ScriptEvent::Kind::Resume;
  queue_live(e);
}

void Session::set_paused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  pacer_->set_paused(paused);
  host_->set_paused(paused);
}

void Session::toggle_fast_forward() {
  // Only a replay has nobody's game to spoil.
  if (options_.replay_file.empty()) return;
  pacer_->set_speed(pacer_->speed() == 1 ? kFastSpeed : 1);
  update_title();
}

void Session::update_title() {
  host_->set_title(options_.program_name +
                   (pacer_->speed() == 1 ? " (replay; F9: 4x)" : " (replay at 4x; F9: normal speed)"));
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
  pass_over_pause_ = replaying && !viewer_paused_ && !options_.replay_pauses;
  Time wall_last = host_->wall_now();
  Time script_wall = 0;  // the wall time the script's clock went on
  Time script_clock = paused_at;
  pause_clock_ = paused_at;
  while (paused_ && !quit_requested()) {
    if (options_.headless && !next_event()) {
      std::fprintf(stderr, "%s: the script ends while paused\n", options_.command_name.c_str());
      quit_ = true;
      break;
    }
    if (options_.headless || (pass_over_pause_ && next_event())) {
      if (!options_.headless) host_->pump(*this);
      script_clock = std::max(script_clock, ms_to_time(next_event()->ms));
    } else {
      pacer_->run_to(now() + kIdleLongest, *this);
      host_->pump(*this);
      const Time wall = host_->wall_now();
      if (!(replaying && viewer_paused_)) script_wall += (wall - wall_last) * pacer_->speed();
      wall_last = wall;
      script_clock = paused_at + ms_to_time(time_to_ms(script_wall));
    }
    pause_clock_ = script_clock;
    if (next_event() && ms_to_time(next_event()->ms) <= script_clock) {
      const Time due = ms_to_time(next_event()->ms);
      apply_next_event();
      if (!paused_) script_clock = std::max(paused_at, due);
    }
    if (options_.time_limit_ms >= 0 && script_clock >= ms_to_time(options_.time_limit_ms)) time_limit_reached_ = true;
  }
  pause_clock_ = -1;
  script_offset_ += script_clock - paused_at;
}

void Session::apply_script_pause(const ScriptEvent& e) {
  // A pause asked for by the focus stays the focus's until something resumes the game.
  if (e.kind == ScriptEvent::Kind::Resume) paused_by_focus_ = false;
  set_paused(e.kind == ScriptEvent::Kind::Pause);
}

void Session::apply_levels() {
  Mixer& mixer = machine_->mixer;
  mixer.set_gain(SoundGroup::Music, level_gain(settings_.master, settings_.music, settings_.mute));
  mixer.set_gain(SoundGroup::Effects, level_gain(settings_.master, settings_.effects, settings_.mute));
}

void Session::change_level(int step) {
  settings_.master = std::clamp(settings_.master + step, 0, 100);
  apply_levels();
  host_->show_note("volume " + std::to_string(settings_.master) + (settings_.mute ? " (sound off)" : ""));
}

void Session::take_screenshot() {
  const std::filesystem::path dir = screenshot_dir(start_dir_);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const std::string path = screenshot_name(dir).string();
  std::string error;
  if (write_png(path, presenter_->last_picture().data(), 320, 200, 3, error)) {
    host_->show_note("screenshot: " + path);
  } else {
    std::fprintf(stderr, "%s: %s\n", options_.command_name.c_str(), error.c_str());
    host_->show_note("no screenshot: " + error);
  }
}

void Session::restart() {
  pacer_->stop();
  script_offset_ += now();
  machine_->mixer.capture_to(nullptr);
  start_machine();
  host_->restart();
  pacer_->restart(*machine_);
  presenter_->restart();
  typematic_ = Typematic{};
  mouse_reports_.clear();
  quit_thrown_ = false;
}

// ---- the host's pages ----

void Session::set_guide(ProgramGuide guide) {
  // Headless the pages are there for scripts; a window has them where its host draws them.
  if (!options_.headless && !host_->draws_overlay()) return;
  overlay_.set_guide(std::move(guide));
  if (guide_given_) return;
  guide_given_ = true;
  std::error_code ec;
  if (!std::filesystem::exists(settings_path(), ec)) host_->show_note("F1 help \u00B7 F10 options");
}

void Session::host_position(uint16_t code, bool down) {
  if (down && overlay_.key(code, settings_)) return;
  input_map_.host_key(code, down);
}

void Session::overlay_opened(bool open) {
  if (open) {
    // A pause that stands already (the hotkey's, the focus's) stays when the pages close.
    if (paused_) return;
    overlay_paused_ = true;
    pause_for_pages(true);
  } else if (overlay_paused_) {
    overlay_paused_ = false;
    pause_for_pages(false);
  }
}

void Session::pause_for_pages(bool pause) {
  if (!options_.headless) {
    request_pause(pause);
    return;
  }
  ScriptEvent e;
  e.kind = pause ? ScriptEvent::Kind::Pause : ScriptEvent::Kind::Resume;
  e.ms = whole_ms(script_now());
  apply_script_event(e);
}

void Session::preview_settings(const Settings& settings) {
  copy_sound_and_picture(settings, settings_);
  apply_levels();
  host_->set_video(settings_.integer_scale, settings_.fullscreen);
}

bool Session::save_settings(const Settings& settings, std::string& error) {
  if (!write_settings(settings_path(), settings, error)) return false;
  preview_settings(settings);
  settings_ = settings;
  // Keys held under the old bindings are let go, so none stays down under the new ones.
  applying_ms_ = whole_ms(script_now());
  input_map_.release_all();
  input_map_ = InputMap(settings_, [this](uint16_t code, bool down) { press_pc_key(code, down); });
  host_->show_note("saved " + settings_path());
  return true;
}

std::string Session::settings_path() const {
  return options_.config_file.empty() ? default_settings_path() : options_.config_file;
}

}  // namespace pc
