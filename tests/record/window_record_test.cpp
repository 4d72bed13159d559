// Records made in a window with real X input (xdotool on a display of the test's own), replayed
// headless: the same game tick for tick, the same files saved. Skipped where Xvfb or xdotool
// is missing, or the build has no window.
#include <fcntl.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "tests/game/game_fixture.h"
#include "tests/record/record_support.h"

namespace record_test {
namespace {

bool Have(const std::string& program) { return std::system(("command -v " + program + " >/dev/null").c_str()) == 0; }

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

class WindowRecordTest : public RecordFixture {
 protected:
  void SetUp() override {
    if (std::string(WORMPIT_BACKENDS_BUILT).find("sdl") == std::string::npos) {
      GTEST_SKIP() << "a build without a window backend";
    }
    if (!Have("Xvfb") || !Have("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
    StartDisplay();
  }
  void TearDown() override {
    for (pid_t pid : {program_, other_window_}) {
      if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
    if (display_pid_ > 0) {
      ::kill(display_pid_, SIGTERM);
      ::waitpid(display_pid_, nullptr, 0);
    }
  }

  // An X server for this test alone, so no other test's window or pointer gets in the way.
  void StartDisplay() {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    display_pid_ = ::fork();
    ASSERT_GE(display_pid_, 0);
    if (display_pid_ == 0) {
      ::close(fds[0]);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      const std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    // Xvfb writes the display's number and a newline once it takes clients.
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    ASSERT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << number;
    display_ = ":" + number;
  }

  std::string Env() const { return "DISPLAY=" + display_ + " SDL_AUDIODRIVER=dummy "; }

  // Starts a program in a window in `cwd`; with `interactive`, returns once its window is
  // there and has the keyboard.
  void Launch(const std::string& command, const fs::path& cwd, bool interactive = true) {
    program_ = ::fork();
    ASSERT_GE(program_, 0);
    if (program_ == 0) {
      const std::string full = "cd '" + cwd.string() + "' && " + Env() + "exec " + command + " >'" +
                               file("window-stderr.txt").string() + "' 2>&1";
      ::execl("/bin/sh", "sh", "-c", full.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (!interactive) return;
    window_ = FindWindow("^wormpit");
    ASSERT_FALSE(window_.empty()) << "no window appeared";
    Xdo("windowfocus --sync " + window_);
  }

  // The first line an xdotool command prints within 20 s ("" for none), its newline left out.
  std::string Xdotool(const std::string& args) {
    std::FILE* p = ::popen(("timeout 20 env " + Env() + "xdotool " + args + " 2>/dev/null").c_str(), "r");
    char line[128] = {};
    const bool read = p && std::fgets(line, sizeof line, p) != nullptr;
    if (p) ::pclose(p);
    return read ? std::string(line, std::strcspn(line, "\n")) : std::string();
  }
  // The id of a visible window whose name matches, once there is one.
  std::string FindWindow(const std::string& name) {
    return Xdotool("search --sync --onlyvisible --name '" + name + "'");
  }

  // Another client's window, to take the focus from the program's; returns its id.
  std::string OpenOtherWindow() {
    other_window_ = ::fork();
    if (other_window_ == 0) {
      ::setenv("DISPLAY", display_.c_str(), 1);
      ::execlp("xmessage", "xmessage", "-title", "other window", "another program", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return FindWindow("^other window");
  }

  // Real input through the X server (the XTEST extension).
  void Xdo(const std::string& args) {
    ASSERT_EQ(std::system(("env " + Env() + "xdotool " + args).c_str()), 0) << args;
  }
  std::string WindowName() { return Xdotool("getwindowname " + window_); }
  // The pointer over screen pixel (x, y) of the 960 x 720 window (320 x 200 shown at 4:3).
  void PointAt(int x, int y) {
    Xdo("mousemove --window " + window_ + " " + std::to_string(3 * x + 1) + " " + std::to_string((36 * y + 18) / 10));
  }

  // The status of the program once it ends (at most `seconds` from now); `key`, if given,
  // is pressed every 700 ms meanwhile (a busy machine may have let the program take an
  // earlier key later than planned).
  int WaitForEnd(int seconds, const std::string& key = "") {
    for (int i = 0; i < seconds * 20; ++i) {
      int status = 0;
      if (::waitpid(program_, &status, WNOHANG) == program_) {
        program_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      if (!key.empty() && i % 14 == 0) Xdo("key " + key);
      Pause(50);
    }
    ADD_FAILURE() << "the program did not end; its output:\n" << Read(file("window-stderr.txt"));
    return -1;
  }

  std::string display_, window_;
  pid_t display_pid_ = -1, program_ = -1, other_window_ = -1;
};

bool AnyTickHolds(const std::vector<gametest::Tick>& ticks, int code) {
  for (const gametest::Tick& t : ticks) {
    for (int k : t.keys) {
      if (k == code) return true;
    }
  }
  return false;
}


TEST_F(WindowRecordTest, AGamePlayedInTheWindowReplaysHeadlessTickForTick) {
  Launch("'" + Game() + "' --data '" + GameData() + "' --record '" + file("live.rec").string() + "' --trace '" +
             file("live.jsonl").string() + "' --screenshot '" + file("live.png").string() + "'",
         dir_);
  Pause(1500);  // the title menu is there
  Xdo("key space");
  Pause(300);
  Xdo("key Return");
  Pause(900);
  Xdo("keydown Up");
  Pause(400);
  Xdo("keyup Up keydown a");
  Pause(300);
  Xdo("keyup a");
  Pause(500);
  Xdo("keydown Left keydown s");
  Pause(400);
  Xdo("keyup Left keyup s");
  Pause(400);
  Xdo("key F5");  // the host's pause, and on again
  Pause(600);
  Xdo("key F5");
  Pause(400);
  Xdo("key Escape");
  Pause(500);
  // A key on the game-over screen ends the program.
  ASSERT_EQ(WaitForEnd(20, "Return"), 0) << Read(file("window-stderr.txt")) << Read(file("live.rec"));

  const std::string record = Read(file("live.rec"));
  EXPECT_NE(record.find(" down e0:72\n"), std::string::npos) << record;
  EXPECT_NE(record.find(" down 30\n"), std::string::npos) << record;
  EXPECT_NE(record.find(" pause\n"), std::string::npos) << record;
  EXPECT_NE(record.find(" resume\n"), std::string::npos) << record;
  const std::vector<gametest::Tick> live = gametest::ReadTrace(file("live.jsonl").string());
  ASSERT_GT(live.size(), 20u);
  EXPECT_TRUE(AnyTickHolds(live, 72));  // the arrow held while the worm was steered
  EXPECT_TRUE(AnyTickHolds(live, 30));

  const Result replay = Headless("--keys '" + file("live.rec").string() + "' --trace '" +
                                 file("replay.jsonl").string() + "' --screenshot '" + file("replay.png").string() + "'");
  ASSERT_EQ(replay.status, 0) << replay.err;
  EXPECT_EQ(Read(file("replay.jsonl")), Read(file("live.jsonl")));
  // The last picture the player saw, the game-over screen, is the replay's too.
  EXPECT_GT(Read(file("live.png")).size(), 1000u);
  EXPECT_EQ(Read(file("replay.png")), Read(file("live.png")));

  // Played back in the window, part of it at 4x, with live keys that it ignores.
  Launch("'" + Game() + "' --data '" + GameData() + "' --replay '" + file("live.rec").string() + "' --trace '" +
             file("window-replay.jsonl").string() + "'",
         dir_);
  Pause(700);
  EXPECT_EQ(WindowName(), "wormpit (replay; F9: 4x)");
  Xdo("key F9");
  Pause(300);
  EXPECT_EQ(WindowName(), "wormpit (replay at 4x; F9: normal speed)");
  Xdo("key w key Down");
  Pause(300);
  Xdo("key F9");
  ASSERT_EQ(WaitForEnd(20), 0) << Read(file("window-stderr.txt"));
  EXPECT_EQ(Read(file("window-replay.jsonl")), Read(file("live.jsonl")));
}

// The focus going to another window pauses the game, and coming back resumes it: keys pressed
// afterwards reach the game, and the record holds the pause and the resume.
TEST_F(WindowRecordTest, TheFocusComingBackResumesTheGame) {
  if (!Have("xmessage")) GTEST_SKIP() << "needs xmessage";
  Launch("'" + Game() + "' --data '" + GameData() + "' --record '" + file("focus.rec").string() + "'", dir_);
  const std::string game_window = window_;
  const std::string other = OpenOtherWindow();
  ASSERT_FALSE(other.empty()) << "no other window appeared";
  Pause(1000);
  Xdo("windowfocus --sync " + other);
  Pause(600);
  Xdo("windowfocus --sync " + game_window);
  Pause(600);
  Xdo("key space");  // two players, a game started and left with Esc
  Pause(300);
  Xdo("key Return");
  Pause(900);
  Xdo("key Escape");
  Pause(500);
  ASSERT_EQ(WaitForEnd(20, "Return"), 0) << Read(file("window-stderr.txt")) << Read(file("focus.rec"));
  const std::string record = Read(file("focus.rec"));
  const size_t pause = record.find(" pause\n"), resume = record.find(" resume\n"), key = record.find(" down 57\n");
  ASSERT_NE(pause, std::string::npos) << record;
  ASSERT_NE(resume, std::string::npos) << record;
  EXPECT_LT(pause, resume);
  EXPECT_LT(resume, key) << record;
}

// A replay in the window passes over the record's pauses, and still gives the game played;
// --replay-pauses sits through them.
TEST_F(WindowRecordTest, AReplayPassesOverTheRecordsPauses) {
  struct Run {
    const char* name;
    int pause_ms;
    const char* option;
  };
  for (const Run& run : {Run{"passed", 20000, ""}, Run{"kept", 3000, " --replay-pauses"}}) {
    const std::string name = run.name;
    const int resume = 2000 + run.pause_ms, end = resume + 1500;
    Write(file(name + ".keys"), "600 down 28\n640 up 28\n1500 down e0:72\n1700 up e0:72\n2000 pause\n" +
                                    std::to_string(resume) + " resume\n" + std::to_string(resume + 300) +
                                    " down 30\n" + std::to_string(resume + 500) + " up 30\n" +
                                    std::to_string(end) + " end\n");
    const Result live = Headless("--keys '" + file(name + ".keys").string() + "' --record '" +
                                 file(name + ".rec").string() + "' --trace '" + file(name + ".jsonl").string() + "'");
    ASSERT_EQ(live.status, 0) << live.err;
    ASSERT_NE(Read(file(name + ".rec")).find("2000 pause\n"), std::string::npos);
    const auto start = std::chrono::steady_clock::now();
    Launch("'" + Game() + "' --data '" + GameData() + "' --replay '" + file(name + ".rec").string() + "' --trace '" +
               file(name + "-window.jsonl").string() + "'" + run.option,
           dir_, false);
    ASSERT_EQ(WaitForEnd(40), 0) << Read(file("window-stderr.txt"));
    const auto seconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count() / 1000.0;
    if (name == "passed") {
      EXPECT_LT(seconds, (end - run.pause_ms / 2) / 1000.0) << "the recorded " << end / 1000.0 << " s";
    } else {
      EXPECT_GE(seconds, run.pause_ms / 1000.0);
    }
    EXPECT_EQ(Read(file(name + "-window.jsonl")), Read(file(name + ".jsonl")));
  }
}

// A record is written line by line: a program killed outright leaves every key it had seen.
TEST_F(WindowRecordTest, ARecordSurvivesAKill) {
  Launch("'" + Game() + "' --data '" + GameData() + "' --record '" + file("killed.rec").string() + "'", dir_);
  Pause(1500);
  Xdo("key space");
  Pause(300);
  Xdo("key Return");
  Pause(600);
  Xdo("key Up");
  // Killed once the last key has reached the program (a busy machine may take a while).
  for (int i = 0; i < 200 && Read(file("killed.rec")).find(" up e0:72\n") == std::string::npos; ++i) Pause(50);
  ::kill(program_, SIGKILL);
  ::waitpid(program_, nullptr, 0);
  program_ = -1;
  const std::string record = Read(file("killed.rec"));
  for (const char* line : {" down 57\n", " up 57\n", " down 28\n", " up 28\n", " down e0:72\n", " up e0:72\n"}) {
    EXPECT_NE(record.find(line), std::string::npos) << line << " in\n" << record;
  }
  const Result replay = Headless("--time-limit 20000 --keys '" + file("killed.rec").string() + "' --record '" +
                                 file("again.rec").string() + "'");
  ASSERT_EQ(replay.status, 0) << replay.err;
  EXPECT_EQ(EventLines(Read(file("again.rec"))), EventLines(record) + "20000 end\n");
}

TEST_F(WindowRecordTest, AKeysFileInAWindowGivesTheHeadlessGame) {
  Write(file("game.keys"),
        "600 down 57\n640 up 57\n900 down 28\n940 up 28\n1500 down e0:72\n1900 up e0:72\n2000 down 30\n2300 up 30\n"
        "3000 down e0:75\n3200 up e0:75\n3500 down 17\n3800 up 17\n5000 down 1\n5040 up 1\n");
  Launch("'" + Game() + "' --data '" + GameData() + "' --keys '" + file("game.keys").string() + "' --trace '" +
             file("window.jsonl").string() + "'",
         dir_, false);
  ASSERT_EQ(WaitForEnd(20), 0) << Read(file("window-stderr.txt"));
  const Result headless = Headless("--keys '" + file("game.keys").string() + "' --trace '" +
                                   file("headless.jsonl").string() + "'");
  ASSERT_EQ(headless.status, 0) << headless.err;
  EXPECT_GT(gametest::ReadTrace(file("headless.jsonl").string()).size(), 20u);
  EXPECT_EQ(Read(file("window.jsonl")), Read(file("headless.jsonl")));
}

// 16-bit samples of a file, from byte `from` on.
std::vector<int16_t> Samples(const fs::path& p, size_t from) {
  const std::string bytes = Read(p);
  std::vector<int16_t> out(bytes.size() > from ? (bytes.size() - from) / 2 : 0);
  if (!out.empty()) std::memcpy(out.data(), bytes.data() + from, out.size() * 2);
  return out;
}

// SDL's disk driver plays to a file at the pace of a sound card: what it got is the game's
// sound, every sample in order, after the lead the window renders ahead of the device (and
// silence wherever a busy machine let the device run dry).
TEST_F(WindowRecordTest, TheSoundDevicePlaysEverySampleTheMachineMade) {
  Write(file("game.keys"), "600 down 57\n640 up 57\n900 down 28\n940 up 28\n1500 down e0:72\n1900 up e0:72\n");
  const std::string command = "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + file("device.raw").string() + "' '" +
                              Game() + "' --data '" + GameData() + "' --keys '" + file("game.keys").string() +
                              "' --time-limit 8000 --wav '" + file("game.wav").string() + "'";
  const Result r = RunShell("sh -c \"DISPLAY=" + display_ + " " + command + "\"", file("stderr.txt"));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<int16_t> played = Samples(file("device.raw"), 0), made = Samples(file("game.wav"), 44);
  ASSERT_GT(made.size(), 7u * 49716);
  const auto sounding = [](const std::vector<int16_t>& v) {
    return std::find_if(v.begin(), v.end(), [](int16_t x) { return x != 0; }) - v.begin();
  };
  EXPECT_GT(sounding(played), sounding(made));
  size_t matched = 0, silence = 0, other = 0;
  for (int16_t sample : played) {
    if (matched < made.size() && sample == made[matched]) {
      ++matched;
    } else {
      ++(sample == 0 ? silence : other);
    }
  }
  EXPECT_EQ(other, 0u);
  // The device is closed as the program ends, with the lead and its last buffer unplayed.
  EXPECT_GT(matched, made.size() - 49716 / 10) << "of " << made.size();
  EXPECT_LT(silence, static_cast<size_t>(49716)) << "a second of gaps";
}

TEST_F(WindowRecordTest, EveryBufferTheDeviceFilledWithSilenceInsideTheMusicIsCountedLate) {
  // With no delay the disk driver takes buffers far faster than the program renders them: the
  // device plays silence between the rendered ones, and each such buffer came late.
  Write(file("game.keys"), "600 down 57\n640 up 57\n");
  const std::string command = "SDL_AUDIODRIVER=disk SDL_DISKAUDIODELAY=0 SDL_DISKAUDIOFILE='" +
                              file("device.raw").string() + "' '" + Game() + "' --data '" + GameData() +
                              "' --keys '" + file("game.keys").string() + "' --time-limit 2500 --wav '" +
                              file("game.wav").string() + "'";
  const Result r = RunShell("sh -c \"DISPLAY=" + display_ + " " + command + "\"", file("stderr.txt"));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<int16_t> played = Samples(file("device.raw"), 0), made = Samples(file("game.wav"), 44);
  // Buffers of the device, between its first sound and its last sample of the music, with a
  // gap in them.
  constexpr size_t kBuffer = 512;
  size_t matched = 0, last_matched = 0;
  bool sounded = false;
  std::vector<size_t> gaps;
  for (size_t i = 0; i < played.size(); ++i) {
    if (matched < made.size() && played[i] == made[matched]) {
      sounded = sounded || played[i] != 0;
      ++matched;
      last_matched = i;
    } else if (sounded && (gaps.empty() || gaps.back() != i / kBuffer)) {
      gaps.push_back(i / kBuffer);
    }
  }
  const auto inside = std::count_if(gaps.begin(), gaps.end(), [&](size_t b) { return b * kBuffer < last_matched; });
  ASSERT_GT(inside, 100) << "the device did not run dry";
  unsigned long long late = 0, all = 0;
  const size_t at = r.err.find("audio buffers came late");
  ASSERT_NE(at, std::string::npos) << r.err;
  ASSERT_EQ(std::sscanf(r.err.c_str() + r.err.rfind("wormpit: ", at), "wormpit: %llu of %llu", &late, &all), 2);
  EXPECT_GE(late, static_cast<unsigned long long>(inside)) << r.err;
  EXPECT_LE(late, all);
  EXPECT_LE(all, played.size() / kBuffer);
}

TEST_F(WindowRecordTest, AWorkshopSessionWithTheMouseSavesTheSameFileWhenReplayed) {
  const fs::path live = file("live"), replay = file("replay");
  fs::create_directories(live);
  gametest::WriteFile(live / "TILES.KOL", gametest::MakeKol(4, 16));
  fs::copy(live, replay);
  Launch("'" + Workshop() + "' --record '" + file("workshop.rec").string() + "'", live);
  Pause(1500);
  Xdo("key F1");
  Pause(400);
  Xdo("key Down");
  Pause(300);
  Xdo("key Return");
  Pause(600);
  PointAt(60, 38);  // the second frame
  Xdo("click 1");
  Pause(300);
  Xdo("key a");  // grab a rectangle dragged on the sprite's screen as a new frame
  Pause(300);
  PointAt(2, 20);
  Xdo("mousedown 1");
  Pause(100);
  PointAt(10, 28);
  Pause(100);
  PointAt(17, 35);
  Pause(100);
  Xdo("mouseup 1");
  Pause(400);
  Xdo("key s");
  Pause(300);
  Xdo("type --delay 120 mine.kol");
  Pause(200);
  Xdo("key Return");
  Pause(600);
  Xdo("key Escape");
  // Esc on the start screen leaves the workshop.
  ASSERT_EQ(WaitForEnd(20, "Escape"), 0) << Read(file("window-stderr.txt")) << Read(file("workshop.rec"));
  const std::string record = Read(file("workshop.rec"));
  EXPECT_NE(record.find(" mouse 4 20 1\n"), std::string::npos) << record;  // the drag's start, pressed

  const Result r = RunShell("sh -c \"cd '" + replay.string() + "' && '" + Workshop() + "' --headless --keys '" +
                                file("workshop.rec").string() + "'\"",
                            file("stderr.txt"));
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(live)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names, (std::vector<std::string>{"MINE.KOL", "TILES.KOL"}));
  const std::string saved = Read(live / "MINE.KOL");
  EXPECT_GT(saved.size(), 256u + 4 * (6 + 256));  // a frame more than it had
  EXPECT_EQ(Read(replay / "MINE.KOL"), saved);
}

}  // namespace
}  // namespace record_test
