#include "wormpit/runtime/session.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "wormpit/pc/files.h"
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

void Session::note_in_record(const std::string& name, const std::string& value) {
  input_.record("# " + name + " " + value + "\n");
}

bool Session::finish_record(std::string& error) { return input_.finish_record(whole_ms(script_now()), error); }

void Session::set_time_of_day(uint32_t time_of_day) {
  start_time_of_day_ = time_of_day % 86400;
  machine_->rtc.set_time_of_day(start_time_of_day_);
  bda_write32(kBdaTickCount, static_cast<uint32_t>(static_cast<uint64_t>(start_time_of_day_) * kPitHz / 65536));
  note_in_record("time-of-day", std::to_string(start_time_of_day_) + " (the network game's)");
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

}  // namespace pc
