// The golden runs: the seeded games of docs/screenshots played headless with the project's
// data give the traces committed beside this file, tick for tick, and our FM core plays the
// game's score to the committed digest, second for second. A change that moves one tick or
// one sample fails here with the first line that differs; when the change is meant, the
// failure names the new file to commit.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/golden/golden_files.h"
#include "tests/support/run_tool.h"
#include "wormpit/runtime/capture.h"

namespace {

namespace fs = std::filesystem;

// Committed files are read from the source tree and new ones go to the build tree, so a run does
// not overwrite what it is compared with.
const fs::path kGolden = fs::path(WORMPIT_SOURCE_DIR) / "tests/golden";
const fs::path kScreenshots = fs::path(WORMPIT_SOURCE_DIR) / "docs/screenshots";
const fs::path kData = fs::path(WORMPIT_BINARY_DIR) / "data";
const fs::path kMade = fs::path(WORMPIT_BINARY_DIR) / "golden";

// The seeded games as docs/screenshots/make.sh plays them.
struct SeededGame {
  // The stem of both the .keys file that is played and the trace file that is made.
  const char* keys;
  int seed;
  int time_limit_ms;
};
constexpr SeededGame kGames[] = {{"play", 4, 2900}, {"gameover", 14, 30000}};

// Single quotes keep the shell from splitting a path at its spaces.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

std::string meant(const fs::path& made, const fs::path& committed) {
  return "\nIf the change is meant: cp " + quoted(made) + " " + quoted(committed);
}

// The flush comes before the stream is tested, so a write that fails while still buffered is
// reported too.
bool write_lines(const fs::path& path, const std::vector<std::string>& lines) {
  std::ofstream out(path);
  for (const std::string& line : lines) out << line << '\n';
  return static_cast<bool>(out.flush());
}

class GoldenRun : public ::testing::Test {
 protected:
  // Succeeds as well when the directory is left from an earlier run.
  void SetUp() override { fs::create_directories(kMade); }
};

TEST_F(GoldenRun, SeededGamesGiveTheirCommittedTraces) {
  for (const SeededGame& game : kGames) {
    // The games share the checks below, so a failure needs the game's name beside it.
    SCOPED_TRACE(game.keys);
    const fs::path made = kMade / (std::string(game.keys) + ".trace.jsonl");
    const fs::path committed = kGolden / made.filename();
    // Without this, a run that wrote no trace could pass on the file of the run before.
    fs::remove(made);
    const auto run = test_support::RunCommand(
        std::string(WORMPIT_BINARY_DIR) + "/app/wormpit",
        "--headless --data " + quoted(kData) + " --seed " + std::to_string(game.seed) + " --keys " +
            quoted(kScreenshots / (std::string(game.keys) + ".keys")) + " --time-limit " +
            std::to_string(game.time_limit_ms) + " --trace " + quoted(made) + " >/dev/null");
    // A failed run ends the whole test, as there is no trace worth comparing; a trace that differs
    // lets the next game still be played.
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string difference = golden::first_difference(committed.string(), made.string());
    EXPECT_EQ(difference, "") << difference << meant(made, committed);
  }
}

TEST_F(GoldenRun, OurFmCorePlaysTheScoreToItsCommittedDigest) {
  const fs::path wav = kMade / "gunis.own.wav";
  const fs::path made = kMade / "gunis.own.digest";
  const fs::path committed = kGolden / made.filename();
  const auto run = test_support::RunCommand(std::string(WORMPIT_BINARY_DIR) + "/app/wormpit-tool",
                                            "ims " + quoted(kData / "gunis.ims") + " --fm own --wav " + quoted(wav));
  ASSERT_EQ(run.status, 0) << run.output;
  // The digest takes the same way as a trace: written to a file, then compared line by line. That
  // file is also the one the failure message offers to copy.
  std::vector<std::string> digest;
  std::string error;
  ASSERT_TRUE(golden::wav_digest(wav.string(), digest, error)) << error;
  ASSERT_TRUE(write_lines(made, digest)) << made;
  const std::string difference = golden::first_difference(committed.string(), made.string());
  EXPECT_EQ(difference, "") << difference << meant(made, committed);
  // Reached even when the digests differ, since EXPECT_EQ does not return; the failed assertions
  // above do, and leave the WAV in place.
  fs::remove(wav);
}

// The pictures of docs/screenshots, in the game's own Korean and in English: the pixels a
// headless --screenshot gives are those of the committed PNG.
struct Picture {
  const char* keys;
  int seed;
  int time_limit_ms;
  const char* language;  // nullptr: no --language, the default
  fs::path committed;
};

// Comparing decoded pixels lets two PNG files differ in their compression and still match. The
// checks here do not stop the test: after a failed read the caller still gets a vector, but the
// test has already failed.
std::vector<uint8_t> pixels(const fs::path& png) {
  std::vector<uint8_t> rgba;
  int width = 0, height = 0;
  std::string error;
  EXPECT_TRUE(pc::read_png(png.string(), rgba, width, height, error)) << error;
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 200);
  return rgba;
}

TEST_F(GoldenRun, TheTitleAndScoreScreensGiveTheirCommittedPicturesInEachLanguage) {
  // The title without an option and the title with ko share one committed picture, which pins
  // Korean as the default.
  const Picture pictures[] = {
      {"title", 0, 1500, nullptr, kScreenshots / "title.png"},
      {"gameover", 14, 30000, nullptr, kScreenshots / "gameover.png"},
      {"title", 0, 1500, "ko", kScreenshots / "title.png"},
      {"title", 0, 1500, "en", kGolden / "title.en.png"},
      {"gameover", 14, 30000, "en", kGolden / "gameover.en.png"},
  };
  for (const Picture& picture : pictures) {
    // A null pointer cannot become a std::string, so the default gets a word of its own. It also
    // keeps the files apart: title.default.png beside title.ko.png.
    const std::string language = picture.language ? picture.language : "default";
    SCOPED_TRACE(std::string(picture.keys) + " " + language);
    const fs::path made = kMade / (std::string(picture.keys) + "." + language + ".png");
    fs::remove(made);
    const auto run = test_support::RunCommand(
        std::string(WORMPIT_BINARY_DIR) + "/app/wormpit",
        "--headless --data " + quoted(kData) + " --seed " + std::to_string(picture.seed) + " --keys " +
            quoted(kScreenshots / (std::string(picture.keys) + ".keys")) + " --time-limit " +
            std::to_string(picture.time_limit_ms) +
            (picture.language ? std::string(" --language ") + picture.language : std::string()) +
            " --screenshot " + quoted(made));
    ASSERT_EQ(run.status, 0) << run.output;
    // Exit status 0 is not enough: a missing catalog also ends with 0 and is told just by a
    // message with this prefix.
    EXPECT_EQ(run.output.find("wormpit:"), std::string::npos) << run.output;
    EXPECT_TRUE(pixels(made) == pixels(picture.committed)) << "the picture differs" << meant(made, picture.committed);
  }
}

// The settings file chooses the language as --language does, and --language wins over it.
TEST_F(GoldenRun, TheSettingsFileChoosesTheLanguageAndTheCommandLineWins) {
  const fs::path settings = kMade / "english.toml";
  ASSERT_TRUE(write_lines(settings, {"[game]", "language = \"en\""}));
  // The first round leaves the choice to the file and the second overrules it. The first element
  // spells out the pair type, from which the type of the bare second one follows.
  for (const auto& [option, committed] : {std::pair<std::string, fs::path>{"", kGolden / "title.en.png"},
                                          {" --language ko", kScreenshots / "title.png"}}) {
    SCOPED_TRACE(option);
    const fs::path made = kMade / "title.settings.png";
    const auto run = test_support::RunCommand(
        std::string(WORMPIT_BINARY_DIR) + "/app/wormpit",
        "--headless --data " + quoted(kData) + " --config " + quoted(settings) + option + " --keys " +
            quoted(kScreenshots / "title.keys") + " --time-limit 1500 --screenshot " + quoted(made));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(pixels(made) == pixels(committed));
  }
}

// Without its catalog (a program moved away from its locale directory) English mode says so
// once, naming the file, and draws the Korean.
TEST_F(GoldenRun, EnglishWithoutTheCatalogSaysSoOnceAndDrawsTheKorean) {
  // The program looks for its catalog relative to its own place, so a copy in a directory without
  // ../share/locale beside it finds none.
  const fs::path alone = kMade / "alone";
  fs::create_directories(alone);
  // Without overwrite_existing the copy would fail on the program left by an earlier run.
  fs::copy_file(fs::path(WORMPIT_BINARY_DIR) / "app/wormpit", alone / "wormpit", fs::copy_options::overwrite_existing);
  const fs::path made = kMade / "title.alone.png";
  const auto run = test_support::RunCommand(
      (alone / "wormpit").string(), "--headless --data " + quoted(kData) + " --language en --keys " +
                                        quoted(kScreenshots / "title.keys") + " --time-limit 1500 --screenshot " +
                                        quoted(made));
  ASSERT_EQ(run.status, 0) << run.output;
  // The .. stays in the path as it is, because the message is compared as text.
  const std::string catalog = (alone / "../share/locale/en/LC_MESSAGES/wormpit.mo").string();
  const std::string message = "wormpit: the texts stay Korean: " + catalog + ": no such catalog\n";
  const size_t at = run.output.find(message);
  EXPECT_NE(at, std::string::npos) << run.output;
  // The search starts one character into the message found, so it cannot match that message's own
  // prefix. Had none been found, npos + 1 wraps to 0 and the whole output is searched.
  EXPECT_EQ(run.output.find("wormpit:", at + 1), std::string::npos) << run.output;
  EXPECT_TRUE(pixels(made) == pixels(kScreenshots / "title.png"));
}

// The whole output is compared, so any further line would fail the test as well as a changed one.
TEST_F(GoldenRun, ALanguageTheGameHasNotIsABadOption) {
  const auto run = test_support::RunCommand(std::string(WORMPIT_BINARY_DIR) + "/app/wormpit",
                                            "--headless --language fr --data " + quoted(kData));
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.output, "wormpit: --language: 'fr' is not ko or en; try 'wormpit --help'\n");
}

// The comparison itself, on small files of the test's own.
class GoldenFiles : public ::testing::Test {
 protected:
  // The process id keeps test processes that run at the same time out of each other's files.
  GoldenFiles() : dir_(fs::temp_directory_path() / ("golden_test_" + std::to_string(::getpid()))) {
    fs::create_directories(dir_);
  }
  ~GoldenFiles() override { fs::remove_all(dir_); }
  // Binary mode puts the bytes down unchanged. The temporary stream closes at the end of its
  // statement, so the file is complete before its path is returned.
  std::string write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return (dir_ / name).string();
  }
  // A mono WAV at `rate` with these samples.
  std::string wav(const std::string& name, uint32_t rate, const std::vector<int16_t>& samples) {
    // The inverse of the reader in golden_files.cpp, lowest byte first: le(10, 4) gives 0A 00 00
    // 00.
    auto le = [](uint32_t v, int bytes) {
      std::string s;
      for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * i));
      return s;
    };
    // Two bytes a sample. The RIFF size counts what follows its own field, 44 - 8 = 36 header
    // bytes and the data: 25 samples give 50 and 86.
    const uint32_t size = static_cast<uint32_t>(2 * samples.size());
    std::string b = "RIFF" + le(36 + size, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(rate, 4) +
                    le(2 * rate, 4) + le(2, 2) + le(16, 2) + "data" + le(size, 4);
    // Negative samples go out as two's complement: -12000 is 0xD120, written 20 D1.
    for (int16_t s : samples) b += le(static_cast<uint16_t>(s), 2);
    return write(name, b);
  }
  fs::path dir_;
};

TEST_F(GoldenFiles, TheFirstChangedLineIsNamedWithBothLines) {
  const std::string committed = write("a", "tick 0\ntick 1 score 10\ntick 2 score 20\n");
  EXPECT_EQ(golden::first_difference(committed, write("same", "tick 0\ntick 1 score 10\ntick 2 score 20\n")), "");
  const std::string changed = write("b", "tick 0\ntick 1 score 11\ntick 2 score 21\n");
  EXPECT_EQ(golden::first_difference(committed, changed),
            changed + " line 2 differs from character 15:\n  committed: tick 1 score 10\n  this run:  tick 1 score 11");
  const std::string shorter = write("c", "tick 0\n");
  EXPECT_EQ(golden::first_difference(committed, shorter),
            shorter + " line 2: the run ended; " + committed + " goes on with\n  tick 1 score 10");
  // The longer file agrees to its third line, so the difference is the line past the committed
  // end.
  const std::string longer = write("d", "tick 0\ntick 1 score 10\ntick 2 score 20\ntick 3\n");
  EXPECT_NE(golden::first_difference(committed, longer).find("line 4: " + committed + " ended"), std::string::npos);
  EXPECT_EQ(golden::first_difference((dir_ / "missing").string(), changed), "cannot read " + (dir_ / "missing").string());
}

TEST_F(GoldenFiles, OneChangedSampleChangesTheDigestOfItsSecondAlone) {
  // At rate 10, 25 samples make two full seconds and a half one: with the format line, four lines.
  std::vector<int16_t> samples(25);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i * 1000 - 12000);
  std::vector<std::string> before, after;
  std::string error;
  ASSERT_TRUE(golden::wav_digest(wav("before.wav", 10, samples), before, error)) << error;
  samples[13] ^= 1;
  ASSERT_TRUE(golden::wav_digest(wav("after.wav", 10, samples), after, error)) << error;
  ASSERT_EQ(before.size(), 4u);
  EXPECT_EQ(before[0], "rate 10 channels 1 frames 25");
  // The first 13 characters are the range without its hash.
  EXPECT_EQ(before[3].substr(0, 13), "frames 20-24 ");
  ASSERT_EQ(after.size(), before.size());
  for (size_t line = 0; line < before.size(); ++line) EXPECT_EQ(before[line] == after[line], line != 2) << line;
}

TEST_F(GoldenFiles, AFileThatIsNoPcmWavIsNamed) {
  std::vector<std::string> lines;
  std::string error;
  EXPECT_FALSE(golden::wav_digest((dir_ / "missing.wav").string(), lines, error));
  EXPECT_EQ(error, "cannot read " + (dir_ / "missing.wav").string());
  // 51 bytes, so the file passes the check of its length and is refused for its missing RIFF tag.
  const std::string text = write("text.wav", "not a sound at all, though long enough for a header");
  EXPECT_FALSE(golden::wav_digest(text, lines, error));
  EXPECT_EQ(error, text + " is no 16-bit PCM WAV file");
  std::string cut = wav("cut.wav", 10, std::vector<int16_t>(20));
  // The header still promises 40 bytes of samples while 10 remain after it.
  fs::resize_file(cut, 44 + 10);
  EXPECT_FALSE(golden::wav_digest(cut, lines, error));
  EXPECT_NE(error.find("more data than the file holds"), std::string::npos) << error;
}

}  // namespace
