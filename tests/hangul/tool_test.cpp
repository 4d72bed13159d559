// wormpit-tool text and font, run as a user runs them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "wormpit/hangul/hangul.h"
#include "wormpit/hangul/johab.h"
#include "wormpit/runtime/capture.h"
#include "tests/hangul/hangul_fixture.h"

using namespace wormpit;

namespace {

// Runs the built wormpit-tool through the shell and checks its exit status, its messages and the
// files it writes. Each test works in a temporary directory of its own, and Run must come first,
// because it leaves the messages in stderr_ and the output files for the later checks. For images,
// ReadRgb decodes the tool's PNG while Expected draws the same text in the test process with the
// library, so the two must agree on the whole page, pixel by pixel.
class ToolTest : public HangulTest {
 protected:
  void SetUp() override {
    HangulTest::SetUp();
    // The process id and the test name keep directories apart when several tests run at once in
    // separate processes.
    dir_ = std::filesystem::temp_directory_path() /
           ("wormpit_tool_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    HangulTest::TearDown();
  }

  // Runs wormpit-tool with the arguments (each quoted); returns the exit status, keeps stderr.
  int Run(const std::vector<std::string>& args) {
    // Single quotes make the shell pass spaces and UTF-8 bytes through unchanged. An argument must
    // not hold a single quote itself, as that would end the quoting.
    std::string command = std::string("'") + WORMPIT_BINARY_DIR + "/app/wormpit-tool'";
    for (const std::string& a : args) command += " '" + a + "'";
    // The redirection truncates this file on each run, so stderr_ holds the messages of the latest
    // run only.
    const std::string errors = (dir_ / "stderr.txt").string();
    const int status = std::system((command + " 2>'" + errors + "'").c_str());
    std::ifstream in(errors);
    std::stringstream text;
    text << in.rdbuf();
    stderr_ = text.str();
    // std::system returns a wait status, not an exit code, so it has to be unpacked. No exit code
    // can be -1, which marks a shell that did not exit normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // The page the library draws for `utf8`, through `colours`, as RGB.
  std::vector<uint8_t> Expected(const std::string& utf8, uint8_t color, int16_t effect, const uint8_t* colours) {
    std::string johab, error;
    // The ASSERT macros need a function returning void, so a failure here is recorded and the
    // drawing goes on.
    EXPECT_TRUE(Utf8ToJohab(utf8, johab, error));
    // Pixels the text leaves alone stay at index 0 and are compared too, so stray drawing by the
    // tool shows.
    std::vector<uint8_t> page(kPageSize, 0);
    han_->Screen(page.data());
    han_->Out(johab.c_str(), 0, 0, static_cast<char>(color), effect);
    std::vector<uint8_t> rgb(kPageSize * 3);
    pc::frame_to_rgb(page.data(), colours, rgb.data());
    return rgb;
  }

  std::vector<uint8_t> ReadRgb(const std::string& path) {
    std::vector<uint8_t> rgba, rgb;
    int width = 0, height = 0;
    std::string error;
    EXPECT_TRUE(pc::read_png(path, rgba, width, height, error)) << error;
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 200);
    // Drops each fourth byte, the alpha: a 320 x 200 page shrinks from 256000 bytes to 192000, the
    // size Expected returns.
    for (size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), rgba.begin() + static_cast<long>(i), rgba.begin() + static_cast<long>(i) + 3);
    return rgb;
  }

  std::filesystem::path dir_;
  std::string stderr_;
};

}  // namespace

TEST_F(ToolTest, TextDrawsWithTheLibraryInDefaultColours) {
  // Mixes whole syllables, Latin letters, digits and single jamo, so one picture covers each kind
  // of character.
  const std::string text = "혼자 할래. Score 0120 ㄱㅏ";
  ASSERT_EQ(Run({"text", text, Path("a.png")}), 0) << stderr_;
  const uint8_t* defaults = palette;  // the BIOS colours, read when the page was set up
  // With no options given, the tool must draw in colour 15 with effect 0.
  EXPECT_TRUE(ReadRgb(Path("a.png")) == Expected(text, 15, 0, defaults));
}

TEST_F(ToolTest, TextTakesEffectColourAndPalette) {
  uint8_t colours[768];
  // The remainder keeps every component within 0 to 63, the six-bit range of VGA palette values.
  for (int i = 0; i < 768; ++i) colours[i] = static_cast<uint8_t>(i % 64);
  // Entry 4 occupies bytes 12 to 14; full red there makes the colour chosen by --color 4
  // unmistakable.
  colours[4 * 3] = 63, colours[4 * 3 + 1] = 0, colours[4 * 3 + 2] = 0;
  {
    // The inner block closes the file, and so flushes it, before the tool opens it.
    std::ofstream pal(Path("red.pal"), std::ios::binary);
    pal.write(reinterpret_cast<const char*>(colours), 768);
  }
  ASSERT_EQ(Run({"text", "글", Path("b.png"), "--effect", "3", "--color", "4", "--pal", Path("red.pal")}), 0)
      << stderr_;
  EXPECT_TRUE(ReadRgb(Path("b.png")) == Expected("글", 4, 3, colours));
}

TEST_F(ToolTest, TextRefusesBadInputWithAMessage) {
  // Status 2 goes with a malformed command line, status 1 with text that has no code or a file
  // that cannot be used. In the first case "caf" fills bytes 0 to 2, so the two-byte é is reported
  // at byte 3.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {{"text", "caf\xC3\xA9", "x.png"}, 1, "character U+00E9 at byte 3 has no Johab code"},
      {{"text", "ok"}, 2, "expected STRING and OUT.png"},
      {{"text", "ok", "x.png", "--color", "256"}, 2, "--color needs a number from 0 to 255"},
      {{"text", "ok", "x.png", "--effect"}, 2, "--effect needs a value"},
      {{"text", "ok", "x.png", "--effect", "4"}, 2, "--effect needs a number from 0 to 3, not '4'"},
      {{"text", "ok", "x.png", "--effect=-1"}, 2, "--effect needs a number from 0 to 3, not '-1'"},
      {{"text", "ok", "x.png", "--size", "3"}, 2, "unknown option '--size'"},
      {{"text", "ok", "x.png", "--pal", "/nonexistent/a.pal"}, 1, "cannot open palette '/nonexistent/a.pal'"},
      {{"text", "ok", "/nonexistent/x.png"}, 1, "/nonexistent/x.png"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.args), c.status) << c.message;
    EXPECT_NE(stderr_.find(c.message), std::string::npos) << stderr_;
  }
  {
    std::ofstream pal(Path("short.pal"), std::ios::binary);
    // Three bytes give a palette that opens but is too short, which reaches a different message
    // from the missing file above, with the same status 1.
    pal << "abc";
  }
  EXPECT_EQ(Run({"text", "ok", Path("x.png"), "--pal", Path("short.pal")}), 1);
  EXPECT_NE(stderr_.find("shorter than 768 bytes"), std::string::npos) << stderr_;
}

TEST_F(ToolTest, TextWiderThanThePageSaysItWasCut) {
  // 19 syllables of 16 pixels and 2 letters of 8 fill the 320 pixels exactly; one letter more
  // does not fit.
  std::string fits;
  for (int i = 0; i < 19; ++i) fits += "가";
  fits += "ab";
  ASSERT_EQ(Run({"text", fits, Path("fits.png")}), 0) << stderr_;
  // An exact fit must stay silent, which catches a width check that is off by one.
  EXPECT_EQ(stderr_, "");
  // Cutting is a warning, not a failure: the width grows to 320 + 8 = 328, yet the status stays 0
  // and the picture is written.
  ASSERT_EQ(Run({"text", fits + "c", Path("cut.png")}), 0) << stderr_;
  EXPECT_NE(stderr_.find("the text is 328 pixels wide and was cut at the page's edge (320 pixels)"), std::string::npos)
      << stderr_;
  // The letter that does not fit leaves no pixel behind, so both pictures are identical.
  EXPECT_TRUE(ReadRgb(Path("cut.png")) == ReadRgb(Path("fits.png")));
}

TEST_F(ToolTest, FontWritesTheBuiltInFontsInTheirFileLayouts) {
  ASSERT_EQ(Run({"font", Path("han16x16.fnt"), Path("eng8x8.fnt")}), 0) << stderr_;
  // Reads in binary so that no byte is translated. A file that cannot be opened gives an empty
  // vector, which fails the comparison.
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_TRUE(read(Path("han16x16.fnt")) == std::vector<uint8_t>(hangul, hangul + kHangulFontSize));
  EXPECT_TRUE(read(Path("eng8x8.fnt")) == std::vector<uint8_t>(english, english + kLatinFontSize));
  // One path is a usage error, status 2, while two paths of which the first cannot be written give
  // status 1.
  EXPECT_EQ(Run({"font", Path("only_one.fnt")}), 2);
  EXPECT_EQ(Run({"font", "/nonexistent/h.fnt", Path("e.fnt")}), 1);
  EXPECT_NE(stderr_.find("cannot write '/nonexistent/h.fnt'"), std::string::npos) << stderr_;
}
