// Whole runs of the demo program: command-line errors, scripted runs, the window.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "wormpit/pc/pc.h"
#include "wormpit/runtime/script.h"

#include "tests/support/run_tool.h"

namespace {

namespace fs = std::filesystem;

// Gives each test an empty scratch directory for its scripts and captures, made before the test
// body and removed with all its contents after it, even when an assertion has ended the body
// early.
class DemoRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time apart. Tests within one process
    // share the name, which works because they run one after another and each removes the
    // directory.
    dir_ = fs::temp_directory_path() / ("wormpit-demo-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Returns a path inside the scratch directory and writes a file there only when text is given.
  // Without text nothing is created, so the same call names an output still to be written or an
  // input that must be missing. The temporary stream closes at the end of its statement, so the
  // text is on disk before a tool run reads it.
  std::string file(const std::string& name, const std::string& text = {}) {
    const fs::path p = dir_ / name;
    if (!text.empty()) std::ofstream(p) << text;
    return p.string();
  }
  // Reads in binary so captures compare byte for byte. A file that cannot be opened gives an empty
  // string rather than an error.
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir_;
};

TEST(ScriptTest, MalformedLinesNameFileLineAndFault) {
  struct Case {
    const char* text;
    const char* message;
  };
  for (const Case& c : {Case{"100 down 30\n50 up 30\n", "keys:2: time 50 is earlier"},
                        Case{"abc down 30\n", "keys:1: 'abc' is not a time"},
                        Case{"10 press 30\n", "keys:1: unknown event 'press'"},
                        Case{"10 down 200\n", "keys:1: '200' is not a scan code"},
                        Case{"10 down e1:20\n", "keys:1: 'e1:20' is not a scan code"},
                        Case{"10 down\n", "keys:1: expected '<ms> down <code>'"},
                        Case{"# fine\n10 mouse 640 10 1\n", "keys:2: mouse x '640'"},
                        Case{"10 mouse 1 2 8\n", "keys:1: mouse buttons '8'"},
                        Case{"10 mouse 1 2\n", "keys:1: expected '<ms> mouse"},
                        // Numbers are decimal digits alone: no sign, nothing after, no wrap.
                        Case{"+10 down 30\n", "keys:1: '+10' is not a time"},
                        Case{"99999999999999999999 down 30\n", "keys:1: '99999999999999999999' is not a time"},
                        Case{"10ms down 30\n", "keys:1: '10ms' is not a time"},
                        Case{"10 down -30\n", "keys:1: '-30' is not a scan code"},
                        Case{"10 mouse 1 2 0x1\n", "keys:1: mouse buttons '0x1'"}}) {
    std::vector<pc::ScriptEvent> events;
    std::string error;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // and the rest of the message is free to change.
    EXPECT_FALSE(pc::parse_script(c.text, "keys", events, error)) << c.text;
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
  }
  std::vector<pc::ScriptEvent> events;
  std::string error;
  // Five lines give three events: the comment line and the blank line add none, and a trailing
  // comment is dropped. Two events at time 0 are accepted, since only a time earlier than the
  // previous one is refused.
  ASSERT_TRUE(pc::parse_script("  # comment only\n\n0 down e0:72 # grey up\n0 up e0:72\n5 mouse 639 199 3\n", "k",
                               events, error));
  ASSERT_EQ(events.size(), 3u);
  // The code after e0: is decimal: 72 is 0x48, and the prefix adds 0x100, giving 0x148.
  EXPECT_EQ(events[0].code, 0x148);
  EXPECT_EQ(events[2].kind, pc::ScriptEvent::Kind::Mouse);
  EXPECT_EQ(events[2].buttons, 3);
}

TEST_F(DemoRunTest, UsageErrorsExitWithStatusTwo) {
  const std::string bad_keys = file("bad.keys", "500 down 1\n600 sideways 1\n");
  struct Case {
    std::string args;
    std::string message;
  };
  // The cases without --headless must still give status 2 in a build with no window backend, where
  // a valid windowed run ends with status 1. Bad options therefore have to be reported before the
  // missing backend.
  for (const Case& c : {Case{"demo --headless --keys " + bad_keys, "bad.keys:2: unknown event 'sideways'"},
                        Case{"demo --headless --keys " + file("missing.keys"), "cannot open the keys file"},
                        Case{"demo --bogus", "unknown option '--bogus'"},
                        Case{"demo --time-limit soon", "--time-limit: 'soon' is not a number"},
                        Case{"demo --time-limit", "--time-limit needs a value"},
                        Case{"demo --data " + file("nowhere"), "is not a directory"}}) {
    const auto r = test_support::RunTool(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
  }
  EXPECT_EQ(test_support::RunTool("demo --help").status, 0);
}

TEST_F(DemoRunTest, SameKeysGiveIdenticalPictures) {
  // Scan code 1 at 3000 ms is what ends these runs, as they are given no time limit.
  const std::string keys = file("run.keys",
                                "600 down 30\n900 down e0:75\n1000 mouse 200 60 1\n1100 mouse 220 80 0\n"
                                "2500 up e0:75\n3000 down 1\n");
  const std::string a = file("a.png"), b = file("b.png");
  EXPECT_EQ(test_support::RunTool("demo --headless --keys " + keys + " --screenshot " + a).status, 0);
  EXPECT_EQ(test_support::RunTool("demo --headless --keys " + keys + " --screenshot " + b).status, 0);
  const std::string first = read(a);
  // Checked before the comparison, because two captures that were never written would both read as
  // empty and count as equal.
  ASSERT_GT(first.size(), 100u);
  // A PNG file begins with the byte 0x89, and the letters follow it.
  EXPECT_EQ(first.substr(1, 3), "PNG");
  EXPECT_EQ(first, read(b));
  const std::string other = file("c.png");
  // Stops at the same 3000 ms but without input, so the difference comes from the keys and mouse,
  // not from a shorter run.
  EXPECT_EQ(test_support::RunTool("demo --headless --time-limit 3000 --screenshot " + other).status, 0);
  EXPECT_NE(read(other), first);  // the held key and the click show
}

TEST_F(DemoRunTest, TimeLimitEndsAHeadlessRunCleanly) {
  const std::string wav = file("out.wav");
  const auto r = test_support::RunTool("demo --headless --time-limit 2000 --wav " + wav);
  EXPECT_EQ(r.status, 0) << r.output;
  const std::string data = read(wav);
  // The WAV header takes 44 bytes, and stopping here on a shorter file keeps the unsigned
  // subtraction below from wrapping. The expected sound is 198,864 bytes, with about 5,966 allowed
  // either way, which is 60 ms.
  ASSERT_GE(data.size(), 44u);
  // 2 s of 16-bit mono at 49,716 Hz, give or take the last wait.
  EXPECT_NEAR(static_cast<double>(data.size() - 44), 2.0 * 49716 * 2, 49716 * 2 * 0.06);
}

bool BuiltWithSdl() { return std::string(WORMPIT_BACKENDS_BUILT).find("sdl") != std::string::npos; }

// A capture asked for and not written is a failure: status 1 and a line naming the file and
// the reason, found before the run where it can be, and at the write where it cannot.
TEST_F(DemoRunTest, CapturesThatCannotBeWrittenEndWithStatusOne) {
  // A directory standing where the capture should go makes opening it for writing fail whatever
  // the user's permissions, even for root.
  fs::create_directory(dir_ / "OLD.png");
  fs::create_directory(dir_ / "OLD.wav");
  struct Case {
    std::string prefix, args, message;
  };
  const std::string tool = WORMPIT_TOOL;
  // One second of sound is about 99,432 bytes, well past 40 blocks whether the shell counts them
  // as 512 or 1024 bytes. Passing the limit also raises SIGXFSZ, which kills a process by default,
  // so status 1 requires the tool to survive it.
  for (const Case& c :
       {Case{"", "--screenshot " + file("OLD.png"), "cannot write '" + file("OLD.png") + "': Is a directory"},
        Case{"", "--wav " + file("OLD.wav"), "cannot write '" + file("OLD.wav") + "': Is a directory"},
        Case{"", "--wav " + file("nowhere/a.wav"), "cannot write '" + file("nowhere/a.wav") + "': No such file"},
        // Under the file-size limit the write fails at the end, and says so.
        Case{"ulimit -f 40; ", "--wav " + file("long.wav"), "cannot write '" + file("long.wav") + "': File too large"},
        Case{"ulimit -f 1; ", "--screenshot " + file("big.png"), "cannot write '" + file("big.png") + "': File too large"}}) {
    const auto r = test_support::RunCommand(c.prefix + tool, "demo --headless --time-limit 1000 " + c.args);
    EXPECT_EQ(r.status, 1) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
  }
  std::vector<std::string> left;
  // Directory order is unspecified, hence the sort before comparing.
  for (const auto& e : fs::directory_iterator(dir_)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"OLD.png", "OLD.wav"}));  // no temporary, no cut file
}

// Times are held to what the clock holds: the latest is taken (and is never reached early),
// one more is a usage error naming the value, and the file and line for a script.
TEST_F(DemoRunTest, TimesAreHeldToWhatTheClockHolds) {
  const std::string latest = std::to_string(pc::kLatestMs), past = std::to_string(pc::kLatestMs + 1);
  const std::string late_key = file("late.keys", "500 down 30\n" + latest + " down 1\n");
  const std::string shot = file("late.png");
  // Esc at the latest moment must not come at once: the run ends at its time limit.
  auto r = test_support::RunTool("demo --headless --time-limit 1500 --keys " + late_key + " --screenshot " + shot);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(fs::exists(shot));
  // The largest limit is accepted, and the key at 700 ms ends the run long before it.
  r = test_support::RunTool("demo --headless --time-limit " + latest + " --keys " + file("esc.keys", "700 down 1\n"));
  EXPECT_EQ(r.status, 0) << r.output;
  r = test_support::RunTool("demo --headless --time-limit " + past);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("--time-limit: '" + past + "' is not a number from 0 to " + latest), std::string::npos)
      << r.output;
  r = test_support::RunTool("demo --headless --keys " + file("past.keys", "# late\n10 down 30\n" + past + " up 30\n"));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("past.keys:3: time " + past + " is later than the clock holds"), std::string::npos)
      << r.output;
}

// Runs without --headless, so it needs both a window backend and a display; the time limit closes
// the window with nobody present.
TEST_F(DemoRunTest, OpensAWindow) {
  if (!BuiltWithSdl()) GTEST_SKIP() << "a build without a window backend";
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  const std::string shot = file("window.png");
  const auto r = test_support::RunTool("demo --time-limit 1500 --screenshot " + shot);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(read(shot).substr(1, 3), "PNG");
}

// The counterpart of the window test: the arguments are valid but the run cannot start, so the
// status is 1, not the 2 of a usage error.
TEST_F(DemoRunTest, ABuildWithoutAWindowSaysSoWhenAskedForOne) {
  if (BuiltWithSdl()) GTEST_SKIP() << "this build has a window backend";
  const auto r = test_support::RunTool("demo --time-limit 1500");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("this build has no window backend: run with --headless"), std::string::npos) << r.output;
}

}  // namespace
