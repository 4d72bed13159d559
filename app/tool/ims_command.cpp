#include "app/tool/ims_command.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/tool/command_support.h"
#include "app/tool/dro_capture.h"
#include "wormpit/music/ims_player.h"
#include "wormpit/music/iss.h"
#include "wormpit/pc/console.h"
#include "wormpit/pc/files.h"
#include "wormpit/runtime/capture.h"
#include "wormpit/runtime/session.h"
#include "wormpit/pc/sound/opl2.h"
#ifdef WORMPIT_WITH_ADPLUG
#include "wormpit/pc/sound/fm_comparison.h"
#endif

using namespace wormpit;

namespace tool {

namespace {

const char kUsage[] =
    "usage: wormpit-tool ims FILE.ims [--bank FILE.bnk] [--seconds S] [--wav OUT.wav] [--dro OUT.dro]\n"
    "                        [--lyrics] [--fm own|reference]\n"
    "  plays a score with its bank (default: standard.bnk beside the score)\n"
    "  --seconds S   stop after S seconds (without it a capture ends where the score first\n"
    "                loops back to its start, and after 10 minutes at most)\n"
    "  --wav FILE    write the sound, 16-bit PCM mono at 49,716 Hz, in emulated time\n"
    "  --dro FILE    write every chip register write as a DOSBox Raw OPL v2.0 capture\n"
    "  a capture begins at the score's first event (the player's start-up before it is left\n"
    "  out), and --seconds counts from there\n"
    "  --lyrics      show the score's lyrics file (its name with .ISS) on the text console as\n"
    "                it plays; with --wav or --dro print one line per lyric event instead:\n"
    "                seconds from the capture's start, a tab, the line number, a tab, the word\n"
    "  --fm ENGINE   the FM chip's synthesizer: own (our core) or reference (the emulator\n"
    "                library's); default: %s\n"
    "  without --wav or --dro the score plays live until the window is closed\n";

const char kCompareUsage[] =
    "usage: wormpit-tool fmcompare FILE.ims [--bank FILE.bnk] [--seconds S]\n"
    "  plays a score with its bank (default: standard.bnk beside the score) in emulated time\n"
    "  and drives our FM core and the reference emulator with the same register writes at\n"
    "  the same samples; prints how far their outputs and operators agree\n"
    "  --seconds S   compare S seconds (without it: up to where the score first loops back to\n"
    "                its start, and 10 minutes at most)\n";

constexpr double kLongestCaptureSeconds = 600.0;
constexpr pc::Time kMillisecond = pc::kSecond / 1000;
// How often the end and the lyrics are looked at: every emulated millisecond of a capture,
// every 10 ms of a live play (which the eye and the ear cannot tell apart).
constexpr pc::Time kCaptureStep = kMillisecond;
constexpr pc::Time kLiveStep = 10 * kMillisecond;

struct ImsOptions {
  std::string score;
  std::string bank;
  bool bank_given = false;
  std::optional<double> seconds;
  std::string wav;
  std::string dro;
  bool lyrics = false;
  std::optional<pc::FmEngine> fm;  // none: the build's preferred one
  bool compare = false;  // fmcompare: the register writes are recorded and both cores compared
  bool captures() const { return !wav.empty() || !dro.empty() || compare; }
  bool exports() const { return !wav.empty() || !dro.empty(); }
  const char* name() const { return compare ? "fmcompare" : "ims"; }
};

// Thrown while the command line is parsed; run() prints it with the usage and returns 2.
struct UsageError {
  std::string message;
};

double parse_seconds(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  // The end check refuses trailing text such as "10s". Writing the test as !(v > 0) also refuses
  // NaN, which compares false with everything, and the upper bound refuses infinity.
  if (text.empty() || errno != 0 || *end != '\0' || !(v > 0) || v > 86400) {
    throw UsageError{"--seconds: '" + text + "' is not a number of seconds from above 0 to 86400"};
  }
  return v;
}

// The longest sound a WAV file holds at the output rate, in whole seconds (about 12 hours).
constexpr double kLongestWavSeconds = static_cast<double>(pc::kWavMostSamples / static_cast<uint64_t>(pc::kOutputRate));

ImsOptions parse(int argc, char** argv, bool compare) {
  ImsOptions o;
  o.compare = compare;
  // Moves the caller's index onto the value, so the loop doesn't read it again as an option. The
  // next word is taken whatever it looks like, even with a leading dash.
  auto value_of = [&](int& i, const std::string& option) -> std::string {
    if (i + 1 >= argc) throw UsageError{option + " needs a value"};
    return argv[++i];
  };
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--bank") {
      o.bank = value_of(i, a);
      o.bank_given = true;
    } else if (a == "--seconds") {
      o.seconds = parse_seconds(value_of(i, a));
    } else if (compare && a.size() > 1 && a[0] == '-') {
      // This branch stands before those of --fm, --wav, --dro and --lyrics, so fmcompare refuses
      // them. An option that both commands should take has to be tested above it.
      throw UsageError{"unknown option '" + a + "'"};
    } else if (a == "--fm") {
      const std::string v = value_of(i, a);
      const std::optional<pc::FmEngine> engine = pc::parse_fm_engine(v);
      if (!engine) throw UsageError{pc::fm_engine_error(v)};
      o.fm = *engine;
    } else if (a == "--wav") {
      o.wav = value_of(i, a);
    } else if (a == "--dro") {
      o.dro = value_of(i, a);
    } else if (a == "--lyrics") {
      o.lyrics = true;
    } else if (a.size() > 1 && a[0] == '-') {
      throw UsageError{"unknown option '" + a + "'"};
    } else if (o.score.empty()) {
      o.score = a;
    } else {
      throw UsageError{"unexpected argument '" + a + "'"};
    }
  }
  if (o.score.empty()) throw UsageError{"no score given"};
  if (!o.wav.empty() && o.seconds && *o.seconds > kLongestWavSeconds) {
    throw UsageError{"--seconds: a WAV file holds at most " + std::to_string(static_cast<int>(kLongestWavSeconds)) +
                     " seconds of sound at 49,716 Hz, not " + std::to_string(*o.seconds)};
  }
  // The default bank lies in the score's directory: "songs/a.ims" gives "songs/standard.bnk", and
  // a bare "a.ims" gives "standard.bnk".
  if (o.bank.empty()) o.bank = (std::filesystem::path(o.score).parent_path() / "standard.bnk").string();
  return o;
}

// Where an export begins: at the score's first event. The player starts with a wait of its
// own (ten ticks of the music clock at its first rate, 18.2 Hz: about 0.55 s), which the game
// keeps and an export leaves out. The first chip write after the player's start-up is the
// first event's; the sound made before it (silence: nothing has been keyed) is dropped from
// the WAV capture, and the DRO capture's clock starts there.
class MusicStart final : public pc::PortDevice, public pc::SampleSink {
 public:
  // Stands between the mixer and the session's WAV capture, if there is one.
  MusicStart(pc::Mixer& mixer, DroCapture* dro) : wav_(mixer.capture()), dro_(dro) {
    if (wav_) mixer.capture_to(this);
    if (dro_) dro_->hold_start();
  }

  // The player has started at `t`: the next write after it is the first event's.
  void player_started(pc::Time t) {
    armed_ = true;
    started_at_ = t;
  }
  bool begun() const { return begun_; }
  pc::Time begin() const { return begin_; }

  uint8_t read(uint16_t, pc::Time) override { return 0xFF; }
  // The machine renders the sound up to a write before the devices see it.
  void write(uint16_t port, uint8_t, pc::Time t) override {
    if (port != pc::Opl2::kDataPort || !armed_ || begun_ || t <= started_at_) return;
    begun_ = true;
    begin_ = t;
    first_sample_ = pc::output_sample_at(t);
    if (dro_) dro_->begin_at(t);
  }

  void put(const int16_t* samples, size_t count) override {
    const int64_t first = rendered_;
    rendered_ += static_cast<int64_t>(count);
    if (!begun_) return;
    const int64_t from = std::max(first, first_sample_);
    if (rendered_ > from) wav_->put(samples + (from - first), static_cast<size_t>(rendered_ - from));
  }

  // A score that never sounds keeps its silence whole.
  void finish() {
    if (begun_ || !wav_) return;
    const std::vector<int16_t> silence(4096, 0);
    for (int64_t left = rendered_; left > 0; left -= static_cast<int64_t>(silence.size())) {
      wav_->put(silence.data(), static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(silence.size()))));
    }
  }

 private:
  pc::SampleSink* wav_;
  DroCapture* dro_;
  bool armed_ = false;
  bool begun_ = false;
  pc::Time started_at_ = 0;
  pc::Time begin_ = 0;
  int64_t first_sample_ = 0;
  int64_t rendered_ = 0;
};

// The lyric events of the score, made current as the score's ticks reach their times: shown
// on the text console, or printed one a line for a capture.
class LyricsFollower {
 public:
  // A printed event's time counts from the export's start when there is one.
  LyricsFollower(bool print, const MusicStart* music) : print_(print), music_(music) {
    // Event times are 16-bit tick counts; each one is taken as coming after the one before.
    uint32_t at = 0;
    for (uint16_t k = 0; k < Total_event; ++k) {
      const auto time = static_cast<uint16_t>(IssData[k].Time);
      at = k == 0 ? time : at + static_cast<uint16_t>(time - static_cast<uint16_t>(IssData[k - 1].Time));
      due_.push_back(at);
    }
  }

  // The score's first event comes after the start's delay: its ticks are counted from the
  // total of the delays so far.
  void start() {
    restart(My_time.load(std::memory_order_relaxed));
  }
  // Shows every event that has come due since the last call, so several events in one step are all
  // handled in order. A change in the loop count puts the follower back at the first event, with
  // the current tick as its new origin.
  void poll() {
    if (ims_loops.load(std::memory_order_relaxed) != loops_) restart(ticks());  // the score began again
    const int64_t position = ticks() - start_;
    while (next_ < due_.size() && position >= static_cast<int64_t>(due_[next_])) show(next_++);
  }

  void finish() {
    if (!print_) pc::console_finish();
  }

 private:
  void restart(int64_t from) {
    start_ = from;
    next_ = 0;
    loops_ = ims_loops.load(std::memory_order_relaxed);
    // No event line equals -1 in normal use, so the first event after a restart draws its line
    // anew.
    shown_line_ = -1;
  }

  // Ticks of the score so far: the delays TimeOut has asked for, less those still to run.
  static int64_t ticks() {
    // Both counters must belong to the same moment, so interrupts are held off while they are
    // read. With 300 ticks asked for and 20 still to run, the position is 280.
    pc::disable();
    const int64_t t = static_cast<int64_t>(My_time.load(std::memory_order_relaxed)) - clkCountdown.load(std::memory_order_relaxed);
    pc::enable();
    return t;
  }

  void show(size_t k) {
    const Iss& e = IssData[k];
    if (print_) {
      // As the console shows it: a control character from the file must not reach the terminal.
      const pc::Time origin = music_ && music_->begun() ? music_->begin() : 0;
      std::printf("%.2f\t%d\t%s\n", static_cast<double>(pc::now() - origin) / pc::kSecond, e.Line,
                  pc::console_shown(JohabToConsole(word(e))).c_str());
      return;
    }
    Iss_count = static_cast<uint16_t>(k);
    if (e.Line != shown_line_) {
      now_line = static_cast<uint16_t>(e.Line + 1);
      iss_line_out();
      shown_line_ = e.Line;
    }
    iss_word_out();
    std::fflush(stdout);
  }

  // The event's word, cut to its line.
  static std::string word(const Iss& e) {
    // The indices come from the lyrics data, so they are checked before Text is read; a bad one
    // gives an empty word. strnlen keeps to the row even when no zero ends it, and the start is
    // compared with the length because substr throws when it lies beyond the end. A length that
    // runs too far is cut by substr.
    if (e.Line < 0 || e.Line >= kIssLines || e.Number < 0 || e.Number >= kIssLineSize || e.Sit <= 0) return {};
    const std::string line(Text[e.Line], strnlen(Text[e.Line], kIssLineSize));
    return e.Number < static_cast<int>(line.size()) ? line.substr(static_cast<size_t>(e.Number), static_cast<size_t>(e.Sit))
                                                   : std::string();
  }

  bool print_;
  const MusicStart* music_;
  std::vector<uint32_t> due_;
  int64_t start_ = 0;
  size_t next_ = 0;
  uint32_t loops_ = 0;
  int shown_line_ = -1;
};

// Plays until the bound, or (for a capture without one) until the score starts over. An
// export's bound counts from the score's first event (from the start, for a score that has
// not sounded by then).
void play_until(const ImsOptions& o, LyricsFollower* lyrics, const MusicStart* start) {
  const std::optional<double> bound = o.seconds ? o.seconds : (o.captures() ? std::optional(kLongestCaptureSeconds)
                                                                            : std::nullopt);
  const pc::Time length = bound ? static_cast<pc::Time>(std::llround(*bound * 1000)) * kMillisecond : -1;
  const pc::Time step = o.captures() ? kCaptureStep : kLiveStep;
  const bool until_loop = o.captures() && !o.seconds;
  for (;;) {
    const pc::Time now = pc::now();
    const pc::Time origin = !start ? 0 : start->begun() ? start->begin() : now >= length ? 0 : -1;
    const pc::Time end = length >= 0 && origin >= 0 ? origin + length : -1;
    if (end >= 0 && now >= end) return;
    if (until_loop && ims_loops.load(std::memory_order_relaxed) > 0) return;
    if (lyrics) lyrics->poll();
    pc::Time next = now + step;
    if (end >= 0 && next > end) next = end;
    pc::wait_until(next);
  }
}

int play(const ImsOptions& o) {
  std::string error;
  if (!o.dro.empty() && !pc::check_writable(o.dro, error)) {
    std::fprintf(stderr, "wormpit-tool ims: cannot write '%s': %s\n", o.dro.c_str(), error.c_str());
    return 1;
  }
  pc::Options platform;
  platform.program_name = std::string("wormpit-tool ") + o.name();
  platform.headless = o.captures();
  platform.wav_file = o.wav;
  platform.fm = o.fm;
  platform.time_limit_ms = -1;
  if (platform.headless) platform.time_limit_ms = static_cast<int64_t>(24LL * 3600 * 1000);
  pc::Session session(platform);
  pc::Machine& m = session.machine();
  DroCapture* dro = nullptr;
  if (!o.dro.empty()) {
    auto capture = std::make_unique<DroCapture>();
    dro = capture.get();
    m.observe(pc::Opl2::kIndexPort, dro);
    m.observe(pc::Opl2::kDataPort, dro);
    m.adopt(std::move(capture));
  }
  MusicStart* start = nullptr;
  if (o.exports()) {
    auto owned = std::make_unique<MusicStart>(m.mixer, dro);
    start = owned.get();
    m.observe(pc::Opl2::kDataPort, start);
    m.adopt(std::move(owned));
  }
#ifdef WORMPIT_WITH_ADPLUG
  pc::FmWriteRecorder* recorder = nullptr;
  if (o.compare) {
    auto owned = std::make_unique<pc::FmWriteRecorder>();
    recorder = owned.get();
    m.observe(pc::Opl2::kIndexPort, recorder);
    m.observe(pc::Opl2::kDataPort, recorder);
    m.adopt(std::move(owned));
  }
#endif
  // A run that fails leaves no capture behind.
  struct DiscardUnlessFinished {
    pc::Session& session;
    bool finished = false;
    ~DiscardUnlessFinished() {
      if (!finished) session.discard_captures();
    }
  } discard{session};
  Clk_install();
  if (load_ims(o.score.c_str()) != 0) {
    Clk_uninstall();
    // The library's message says the file was not found, whatever kept it from reading it.
    std::string reason;
    if (tool::Readable(pc::resolve_name(o.score), reason)) {
      std::fprintf(stderr, "\nwormpit-tool %s: cannot play the score '%s'\n", o.name(), o.score.c_str());
    } else {
      std::fprintf(stderr, "\nwormpit-tool %s: cannot play the score: %s\n", o.name(), reason.c_str());
    }
    return 1;
  }
  // The bank beside the score is looked for as the score is, without regard to case.
  const std::string bank = pc::resolve_name(o.bank);
  if (!pc::check_input(bank, error)) {
    end_ims();
    Clk_uninstall();
    std::fprintf(stderr, "wormpit-tool %s: cannot read the bank: %s%s\n", o.name(), error.c_str(),
                 o.bank_given ? "" : " (give one with --bank)");
    return 1;
  }
  if (load_bnk(bank.c_str()) != 0) {
    end_ims();
    Clk_uninstall();
    std::fprintf(stderr, "wormpit-tool %s: cannot read the bank '%s'\n", o.name(), bank.c_str());
    return 1;
  }
  std::optional<LyricsFollower> lyrics;
  if (o.lyrics) {
    if (!load_iss(o.score.c_str())) {
      end_ims();
      Clk_uninstall();
      std::fprintf(stderr, "wormpit-tool ims: cannot read the lyrics file '%s'\n", IssFileName(o.score).c_str());
      return 1;
    }
    lyrics.emplace(o.captures(), start);
    if (!o.captures()) pc::console_clear();
  }
  play_ims();
  if (start) start->player_started(pc::now());
  if (lyrics) lyrics->start();
  try {
    play_until(o, lyrics ? &*lyrics : nullptr, start);
  } catch (const pc::QuitRequest&) {
    // the window was closed
  }
  if (lyrics) lyrics->finish();
  end_ims();
  Clk_uninstall();
  const pc::Time end = m.time();
  m.mixer.render_to(pc::output_sample_at(end));
  if (start) start->finish();
  discard.finished = true;
  int status = session.finish() ? 0 : 1;
  if (dro && !dro->save(o.dro, end, error)) {
    std::fprintf(stderr, "wormpit-tool %s: %s\n", o.name(), error.c_str());
    status = 1;
  }
  if (lyrics && o.captures() && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
    std::fprintf(stderr, "wormpit-tool ims: cannot write the lyrics to standard output: %s\n", std::strerror(errno));
    status = 1;
  }
#ifdef WORMPIT_WITH_ADPLUG
  if (recorder) {
    const pc::FmFigures figures = pc::compare_fm_cores(recorder->writes(), pc::output_sample_at(end));
    std::fputs(pc::describe(figures).c_str(), stdout);
  }
#endif
  return status;
}

std::string usage(bool compare) {
  if (compare) return kCompareUsage;
  char text[sizeof kUsage + 16];
  std::snprintf(text, sizeof text, kUsage, pc::preferred_fm_engine() == pc::FmEngine::own ? "own" : "reference");
  return text;
}

int run(int argc, char** argv, bool compare) {
  // Help is looked for before anything is parsed, so it works on a line with other mistakes and in
  // a build without the reference emulator.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(usage(compare).c_str(), stdout);
      return 0;
    }
  }
  if (compare && !pc::has_reference_fm()) {
    std::fputs("wormpit-tool fmcompare: this build has no reference FM emulator to compare with\n", stderr);
    return 1;
  }
  ImsOptions o;
  // Set ahead of parse(): when that throws, `o` is never assigned, and name() must still give the
  // right command for the message.
  o.compare = compare;
  try {
    o = parse(argc, argv, compare);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "wormpit-tool %s: %s\n%s", o.name(), e.message.c_str(), usage(compare).c_str());
    return 2;
  }
  try {
    return play(o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "wormpit-tool %s: %s\n", o.name(), e.what());
    return 1;
  }
}

}  // namespace

int run_ims(int argc, char** argv) { return run(argc, argv, false); }

int run_fmcompare(int argc, char** argv) { return run(argc, argv, true); }

}  // namespace tool
