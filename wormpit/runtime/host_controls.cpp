#include "wormpit/runtime/host_controls.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "wormpit/pc/files.h"
#include "wormpit/runtime/capture.h"
#include "wormpit/runtime/pictures_dir.h"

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

HostControls::HostControls(const Options& options, const Settings& settings, Run& run)
    : options_(options), settings_(settings), run_(run), start_dir_(current_dir()) {}

void HostControls::command(HostCommand command) {
  switch (command) {
    case HostCommand::Pause:
      if (overlay_.open()) break;  // the pages hold the pause while they are open
      paused_by_focus_ = false;
      request_pause(!paused_);
      break;
    case HostCommand::Mute:
      settings_.mute = !settings_.mute;
      apply_levels();
      run_.host().show_note(settings_.mute ? "sound off" : "sound on");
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

void HostControls::focus_changed(bool focused) {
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

void HostControls::request_pause(bool pause) {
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
  run_.queue_pause(pause, false);
}

void HostControls::set_paused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  run_.pacer().set_paused(paused);
  run_.host().set_paused(paused);
}

void HostControls::apply_pause(bool pause) {
  // A pause asked for by the focus stays the focus's until something resumes the game.
  if (!pause) paused_by_focus_ = false;
  set_paused(pause);
}

void HostControls::pause_begins() {
  pass_over_pause_ = !options_.replay_file.empty() && !viewer_paused_ && !options_.replay_pauses;
}

void HostControls::toggle_fast_forward() {
  // Only a replay has nobody's game to spoil.
  if (options_.replay_file.empty()) return;
  Pacer& pacer = run_.pacer();
  pacer.set_speed(pacer.speed() == 1 ? kFastSpeed : 1);
  update_title();
}

void HostControls::update_title() {
  run_.host().set_title(options_.program_name + (run_.pacer().speed() == 1 ? " (replay; F9: 4x)"
                                                                            : " (replay at 4x; F9: normal speed)"));
}

void HostControls::apply_levels() {
  Mixer& mixer = run_.mixer();
  mixer.set_gain(SoundGroup::Music, level_gain(settings_.master, settings_.music, settings_.mute));
  mixer.set_gain(SoundGroup::Effects, level_gain(settings_.master, settings_.effects, settings_.mute));
}

void HostControls::change_level(int step) {
  settings_.master = std::clamp(settings_.master + step, 0, 100);
  apply_levels();
  run_.host().show_note("volume " + std::to_string(settings_.master) + (settings_.mute ? " (sound off)" : ""));
}

void HostControls::take_screenshot() {
  const std::filesystem::path dir = screenshot_dir(start_dir_);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const std::string path = screenshot_name(dir).string();
  std::string error;
  if (write_png(path, run_.presenter().last_picture().data(), 320, 200, 3, error)) {
    run_.host().show_note("screenshot: " + path);
  } else {
    std::fprintf(stderr, "%s: %s\n", options_.command_name.c_str(), error.c_str());
    run_.host().show_note("no screenshot: " + error);
  }
}

// ---- the pages ----

void HostControls::set_guide(ProgramGuide guide) {
  // Headless the pages are there for scripts; a window has them where its host draws them.
  if (!options_.headless && !run_.host().draws_overlay()) return;
  overlay_.set_guide(std::move(guide));
  if (guide_given_) return;
  guide_given_ = true;
  std::error_code ec;
  if (!std::filesystem::exists(settings_path(), ec)) run_.host().show_note("F1 help \u00B7 F10 options");
}

void HostControls::overlay_opened(bool open) {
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

void HostControls::pause_for_pages(bool pause) {
  // As the pause hotkey's in a window; headless, a record's line at once.
  if (options_.headless) {
    run_.queue_pause(pause, true);
  } else {
    request_pause(pause);
  }
}

void HostControls::preview_settings(const Settings& settings) {
  copy_sound_and_picture(settings, settings_);
  apply_levels();
  run_.host().set_video(settings_.integer_scale, settings_.fullscreen);
}

bool HostControls::save_settings(const Settings& settings, std::string& error) {
  if (!write_settings(settings_path(), settings, error)) return false;
  preview_settings(settings);
  settings_ = settings;
  run_.rebind(settings_);
  run_.host().show_note("saved " + settings_path());
  return true;
}

std::string HostControls::settings_path() const {
  return options_.config_file.empty() ? default_settings_path() : options_.config_file;
}

}  // namespace pc
