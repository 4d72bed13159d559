// wormpit-tool ims run as a program: captures of a score written here.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/music/music_fixture.h"
#include "tests/support/run_tool.h"

namespace {

using music_test::Bytes;

// WORMPIT_BINARY_DIR is a string macro set by the build, so the tests run the program from this
// build's own tree.
const std::string kTool = std::string(WORMPIT_BINARY_DIR) + "/app/wormpit-tool";

// The text goes to the shell unquoted, so a path with a space would split into two arguments. Both
// output streams are discarded. A tool killed by a signal gives -1, which no expected status
// matches.
int run(const std::string& arguments, const std::string& command = "ims") {
  const int status = std::system((kTool + " " + command + " " + arguments + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Keeps standard output alone and drops the exit status, so a failed run shows up only as missing
// text. Lines longer than the 255 characters fgets takes at once are joined again by the
// appending.
std::string output_of(const std::string& arguments, const std::string& command = "ims") {
  std::FILE* pipe = ::popen((kTool + " " + command + " " + arguments + " 2>/dev/null").c_str(), "r");
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  ::pclose(pipe);
  return out;
}

// A file that cannot be opened gives an empty result, not an error, so callers check the size
// before they index into it.
Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The top byte is widened to unsigned before the shift, because as an int a value of 80h or more
// would reach the sign bit. Nothing checks the range here: at + 3 must lie inside b.
uint32_t le32(const Bytes& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// Each test gets a fresh directory holding a score with its bank beside it. The tests that pass no
// --bank rely on that neighbour.
class ImsToolTest : public ::testing::Test {
 protected:
  ImsToolTest() {
    dir_.write("standard.bnk", music_test::bank_file({{"SINE", music_test::sine_timbre()}}));
    // A delay byte F8h adds 240 ticks and reads on, so F8 F8 F0 is 240 + 240 + 240 = 720 ticks,
    // one second. The closing F8 F0 is 480 ticks, which puts the loop at 720 + 720 + 480 = 1,920.
    music_test::Score score;
    score.names = {"sine"};
    // Tempo 180 (720 ticks a second); A for one second, E for one second, then a rest of
    // two thirds of a second before the score loops.
    score.stream = {0xF0, 0, 0, 1, 0x40, 0, 0x00, 0xC0, 0, 0x00, 0x90, 69, 100, 0xF8, 0xF8, 0xF0,
                    0x90, 76, 100, 0xF8, 0xF8, 0xF0, 0x90, 76, 0, 0xF8, 0xF0, 0xFC};
    score_ = dir_.write("song.ims", score.file());
  }

  music_test::TempDir dir_;
  std::string score_;
};

TEST_F(ImsToolTest, WavEndsWhereTheScoreLoopsAndSoundsItsPitches) {
  const std::string wav = dir_.path("out.wav");
  ASSERT_EQ(run(score_ + " --wav " + wav), 0);
  const Bytes file = read_file(wav);
  ASSERT_GT(file.size(), 44u);
  EXPECT_EQ(le32(file, 24), 49716u);  // sample rate
  EXPECT_EQ(file[22], 1);             // mono
  EXPECT_EQ(file[34], 16);            // bits
  // After the 44-byte header come 2-byte samples. They are copied as they stand, which gives the
  // right values only on a little-endian host.
  std::vector<int16_t> s((file.size() - 44) / 2);
  std::memcpy(s.data(), file.data() + 44, s.size() * 2);
  // From the first event (the player's start-up, 10 ticks at 18.2 Hz, left out): 1,920 ticks
  // at 720 a second. The first note sounds from the first sample.
  const double seconds = static_cast<double>(s.size()) / 49716;
  // 1,920 / 720 is 2.667 seconds; the tolerance of 0.001 s is about 50 samples.
  EXPECT_NEAR(seconds, 1920.0 / 720, 0.001);
  // The comparison is by magnitude, so a negative swing counts as well. 200 samples are about 4
  // ms, too short for a start-up delay of half a second to go unnoticed.
  const auto early = std::max_element(s.begin(), s.begin() + 200, [](int16_t a, int16_t b) { return std::abs(a) < std::abs(b); });
  EXPECT_GT(std::abs(int{*early}), 50);
  // Counts upward zero crossings and divides the periods between the first and the last by their
  // distance. N crossings enclose N - 1 periods; fewer than two give 0, which fails the comparison
  // instead of dividing by zero.
  auto pitch = [&](double from, double to) {
    int first = -1, last = -1, crossings = 0;
    for (size_t i = static_cast<size_t>(from * 49716) + 1; i < static_cast<size_t>(to * 49716); ++i) {
      if (s[i - 1] < 0 && s[i] >= 0) {
        if (first < 0) first = static_cast<int>(i);
        last = static_cast<int>(i);
        ++crossings;
      }
    }
    return crossings < 2 ? 0.0 : (crossings - 1) * 49716.0 / (last - first);
  };
  // The windows keep 0.15 s away from the note changes at 0, 1 and 2 s, so each one measures a
  // single steady note. Key 76 is seven semitones above 69: 440 x 2^(7/12) = 659.26.
  EXPECT_NEAR(pitch(0.15, 0.85), 440.0, 1.0);
  EXPECT_NEAR(pitch(1.15, 1.85), 659.26, 1.5);
  int peak = 0;
  for (int16_t v : s) peak = std::max(peak, std::abs(int{v}));
  // The lower bound rules out near silence, the upper one samples pushed to the 16-bit limit of
  // 32,767.
  EXPECT_GT(peak, 1000);
  EXPECT_LT(peak, 32000);
}

TEST_F(ImsToolTest, DroHoldsEveryWriteToARealRegisterWithDelaysThatAddUp) {
  const std::string dro = dir_.path("out.dro");
  // Two seconds end before the loop at 2.667 s, so the first note is not struck a second time in
  // the capture.
  ASSERT_EQ(run(score_ + " --seconds 2 --dro " + dro), 0);
  const Bytes f = read_file(dro);
  ASSERT_GT(f.size(), 26u);
  EXPECT_EQ(std::string(f.begin(), f.begin() + 8), "DBRAWOPL");
  EXPECT_EQ(f[8] | (f[9] << 8), 2);
  EXPECT_EQ(f[10] | (f[11] << 8), 0);
  const uint32_t pairs = le32(f, 12);
  EXPECT_EQ(le32(f, 16), 2000u);  // length in ms
  EXPECT_EQ(f[20], 0);            // OPL2
  // The two delay codes are the first values after the register map, so a code below the map's
  // length is a register write and nothing else.
  const uint8_t short_code = f[23], long_code = f[24], codes = f[25];
  ASSERT_LE(codes, 128);
  EXPECT_EQ(short_code, codes);
  EXPECT_EQ(long_code, codes + 1);
  // The file is exactly its 26-byte header, the map and two bytes for each pair, which also keeps
  // the indexing below in bounds.
  ASSERT_EQ(f.size(), 26u + codes + 2 * pairs);
  const uint8_t* map = f.data() + 26;
  for (int i = 0; i < codes; ++i) {
    const uint8_t r = map[i];
    // Samples of numbers with no OPL2 register behind them: 26h falls in a gap between operator
    // offsets, A9h is past the ninth channel and F6h past the last operator.
    EXPECT_FALSE(r == 0x05 || r == 0x06 || r == 0x26 || r == 0xA9 || r == 0xF6) << int{r};
  }
  uint64_t ms = 0;
  int key_ons = 0;
  for (uint32_t i = 0; i < pairs; ++i) {
    const uint8_t code = f[26 + codes + 2 * i], value = f[26 + codes + 2 * i + 1];
    if (code == short_code) {
      // Both delay values are stored less one. A wait of 1,000 ms can be a long delay of value 2,
      // (2 + 1) x 256 = 768, and a short one of value 231, 232 ms.
      ms += value + 1;
    } else if (code == long_code) {
      ms += (value + 1) * 256;
    } else {
      ASSERT_LT(code, codes);
      // Bit 20h of B0h is the key-on bit of channel 0. The last note event has volume 0 under
      // status 90h, a plain note off, so it adds no third key-on.
      if (map[code] == 0xB0 && (value & 0x20)) {
        ++key_ons;
        // The first note at the capture's start (the player's start-up, 10 ticks of 18.2 Hz,
        // left out); the second 1 s later.
        EXPECT_EQ(ms, key_ons == 1 ? 0u : 1000u) << key_ons;
      }
    }
  }
  EXPECT_EQ(ms, 2000u);
  EXPECT_EQ(key_ons, 2);
}

TEST_F(ImsToolTest, LyricEventsArePrintedAtTheirEmulatedTimesWithACapture) {
  // Three events at ticks 0, 720 and 1,440 over two lines; the second line is Hangul (88h 61h
  // is the syllable U+AC00 in the combination code).
  Bytes iss(150, 0);
  // Two 16-bit counts, low byte first: three events and two lines.
  iss.insert(iss.end(), {3, 0, 2, 0});
  const uint8_t events[3][5] = {{0, 0, 0, 0, 3}, {0xD0, 0x02, 0, 4, 5}, {0xA0, 0x05, 1, 0, 2}};
  for (const auto& e : events) iss.insert(iss.end(), e, e + 5);
  // Lines have a fixed 64 bytes, so the second one starts at offset 64.
  Bytes lines(128, 0);
  const std::string first = "one two";
  std::copy(first.begin(), first.end(), lines.begin());
  lines[64] = 0x88;
  lines[65] = 0x61;
  iss.insert(iss.end(), lines.begin(), lines.end());
  dir_.write("song.ISS", iss);
  const std::string out = output_of(score_ + " --lyrics --wav " + dir_.path("l.wav"));
  // The fields are seconds, line number and text, separated by tabs. EAh B0h 80h is U+AC00 in
  // UTF-8.
  EXPECT_EQ(out, "0.00\t0\tone\n1.00\t0\ttwo\n2.00\t1\t\xEA\xB0\x80\n");
  // The copied score has no lyrics file of its own name, and asking for lyrics then fails the run.
  EXPECT_EQ(run(dir_.write("other.ims", read_file(score_)) + " --lyrics --wav " + dir_.path("x.wav")), 1);
}

#ifdef WORMPIT_WITH_ADPLUG
TEST_F(ImsToolTest, TheReferenceRendersTheSameWavAsTheDefault) {
  const std::string reference = dir_.path("reference.wav"), standard = dir_.path("default.wav");
  ASSERT_EQ(run(score_ + " --fm reference --wav " + reference), 0);
  ASSERT_EQ(run(score_ + " --wav " + standard), 0);
  const Bytes a = read_file(reference);
  // More than a second of sound must be there, or two empty files would pass as equal.
  ASSERT_GT(a.size(), 44u + 2 * 49716);
  EXPECT_EQ(a, read_file(standard));
}

TEST_F(ImsToolTest, FmCompareReportsOurCoreBitExactOnTheScore) {
  const std::string out = output_of(score_ + " --seconds 3", "fmcompare");
  EXPECT_NE(out.find("(3.00 s)"), std::string::npos) << out;
  EXPECT_NE(out.find(", bit-exact"), std::string::npos) << out;
  EXPECT_NE(out.find("signal to error   infinite"), std::string::npos) << out;
  // An option the command does not take is a usage error, status 2; a score that is not there is a
  // failed run, status 1.
  EXPECT_EQ(run(score_ + " --wav x.wav", "fmcompare"), 2);
  EXPECT_EQ(run(dir_.path("missing.ims"), "fmcompare"), 1);
}
#else
// In a build without the reference a correct command line still fails, with status 1 and not the 2
// of a usage error.
TEST_F(ImsToolTest, FmCompareNeedsTheReference) { EXPECT_EQ(run(score_, "fmcompare"), 1); }
#endif

TEST_F(ImsToolTest, BadInputIsReportedWithAnExitStatus) {
  EXPECT_EQ(run(""), 2);
  EXPECT_EQ(run(score_ + " --fm fast --wav x.wav"), 2);
  EXPECT_EQ(run(score_ + " --seconds zero --wav x.wav"), 2);
  EXPECT_EQ(run(score_ + " --frobnicate"), 2);
  EXPECT_EQ(run(dir_.path("missing.ims") + " --wav " + dir_.path("x.wav")), 1);
  EXPECT_EQ(run(score_ + " --bank " + dir_.path("missing.bnk") + " --wav " + dir_.path("x.wav")), 1);
  // 80 bytes are enough for the 71-byte header, so the refusal comes from its contents: the stream
  // length alone would read as 07070707h, far above the limit of 196,608.
  const std::string bad = dir_.write("bad.ims", Bytes(80, 0x07));
  EXPECT_EQ(run(bad + " --wav " + dir_.path("x.wav")), 1);
  EXPECT_EQ(run(score_ + " --seconds 1 --wav /nonexistent/dir/x.wav"), 1);
}

TEST(ToolHelpTest, NamesEveryOptionOfIms) {
  const auto r = test_support::RunCommand(kTool, "--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("ims FILE.ims [--bank FILE.bnk] [--seconds S] [--wav OUT.wav] [--dro OUT.dro] [--lyrics]"),
            std::string::npos)
      << r.output;
}

// A lyrics file's control characters reach the terminal as the console shows them: '?'.
TEST_F(ImsToolTest, LyricsCaptureShowsControlCharactersAsTheConsoleDoes) {
  Bytes iss(150, 0);
  iss.insert(iss.end(), {1, 0, 1, 0});
  const std::string text = "a\x1b]0;owned\x07\x1b[2Jb";
  // The width covers the whole text, 16 bytes, and the expected output has 16 characters too: each
  // control byte is replaced one for one, while the printable rest of a sequence stays.
  iss.insert(iss.end(), {0, 0, 0, 0, static_cast<uint8_t>(text.size())});
  Bytes line(64, 0);
  std::copy(text.begin(), text.end(), line.begin());
  iss.insert(iss.end(), line.begin(), line.end());
  dir_.write("song.ISS", iss);
  const std::string out = output_of(score_ + " --lyrics --seconds 1 --wav " + dir_.path("l.wav"));
  EXPECT_EQ(out, "0.00\t0\ta?]0;owned??[2Jb\n");
  // Standard output that cannot be written is a failure too.
  const int full = std::system((kTool + " ims " + score_ + " --lyrics --seconds 1 --wav " + dir_.path("l.wav") +
                                 " >/dev/full 2>/dev/null").c_str());
  // The command is started directly because run() sends standard output to /dev/null, where every
  // write succeeds.
  EXPECT_EQ(WIFEXITED(full) ? WEXITSTATUS(full) : -1, 1);
}

// The bank beside a score is found as the score is, without regard to case.
TEST_F(ImsToolTest, BankBesideTheScoreIsFoundWithoutRegardToCase) {
  // A separate directory keeps the fixture's lower-case bank from lying beside this score.
  const std::string upper = dir_.path("UPPER");
  ::mkdir(upper.c_str(), 0755);
  const std::string score = dir_.write("UPPER/GUNIS.IMS", read_file(score_));
  dir_.write("UPPER/STANDARD.BNK", read_file(dir_.path("standard.bnk")));
  const auto r = test_support::RunCommand(kTool, "ims " + score + " --seconds 1 --wav " + dir_.path("g.wav"));
  EXPECT_EQ(r.status, 0) << r.output;
  // One second is 49,716 samples of 2 bytes after the 44-byte header; the 4 bytes of tolerance are
  // two samples.
  EXPECT_NEAR(static_cast<double>(read_file(dir_.path("g.wav")).size()), 44 + 49716 * 2, 4);
}

// What cannot be read or written is named with the reason; a FIFO is refused, not waited on;
// a length no WAV file holds is refused before the run.
TEST_F(ImsToolTest, InputsAndCapturesThatCannotBeUsedAreNamed) {
  // Opening a FIFO for reading normally blocks until a writer comes, and none ever does here. The
  // timeout in the commands below turns such a hang into a wrong exit status.
  const std::string fifo = dir_.path("pipe.bnk");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const std::string taken = dir_.path("taken.dro");
  ::mkdir(taken.c_str(), 0755);
  struct Case {
    std::string args;
    int status;
    std::string message;
  };
  // The WAV limit comes from 32-bit sizes: 43,195 s x 99,432 bytes is 4,294,965,240, just under
  // 2^32, and one second more goes over it. That case is a usage error, hence status 2.
  for (const Case& c : {Case{"--bank " + fifo + " --wav " + dir_.path("x.wav"), 1, "'" + fifo + "' is not a regular file"},
                        Case{"--dro " + taken, 1, "cannot write '" + taken + "': Is a directory"},
                        Case{"--wav " + taken, 1, "cannot write '" + taken + "': Is a directory"},
                        Case{"--wav /dev/null", 1, "cannot write '/dev/null': not a regular file (a device or a pipe)"},
                        Case{"--seconds 43196 --wav " + dir_.path("x.wav"), 2, "a WAV file holds at most 43195 seconds"}}) {
    const auto r = test_support::RunCommand("timeout 20 " + kTool, "ims " + score_ + " " + c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
  }
  // The cases that name this file are refused before any output is created, so not even an empty
  // one may remain.
  EXPECT_FALSE(std::filesystem::exists(dir_.path("x.wav")));
  // The library says it found no score; the reason follows it.
  const auto score = test_support::RunCommand("timeout 20 " + kTool, "ims " + fifo + " --wav " + dir_.path("x.wav"));
  EXPECT_EQ(score.status, 1) << score.output;
  // The library's message has no newline at its end, so the one expected here shows that the
  // reason starts on a line of its own.
  EXPECT_NE(score.output.find("IMS FILE NOT FOUND !!!\nwormpit-tool ims: cannot play the score: '" + fifo +
                              "' is not a regular file"),
            std::string::npos)
      << score.output;
  // Past the file-size limit the captures are not written, and say why.
  for (const char* capture : {" --dro ", " --wav "}) {
    // The limit holds for the shell and the tool it starts. Exceeding it raises SIGXFSZ, which
    // kills a process by default, so status 1 with a message also shows that the tool survives the
    // signal.
    const auto r = test_support::RunCommand("ulimit -f 0; " + kTool, "ims " + score_ + capture + dir_.path("full"));
    EXPECT_EQ(r.status, 1) << capture << r.output;
    EXPECT_NE(r.output.find("cannot write '" + dir_.path("full") + "': File too large"), std::string::npos)
        << r.output;
  }
}

}  // namespace
