// The pages and the first start's hint in a window (the test command's Xvfb; skipped without a
// display): the page is drawn over the picture and goes without a trace, and the hint shows on
// a start with no settings file only.
#include <gtest/gtest.h>

#include <SDL.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "wormpit/host/host.h"
#include "wormpit/runtime/builtin_backends.h"

#include "tests/support/plain_picture.h"
#include "tests/support/sdl_window.h"

namespace {

namespace fs = std::filesystem;

bool Have(const std::string& program) { return std::system(("command -v " + program + " >/dev/null").c_str()) == 0; }

TEST(OverlayWindowTest, ThePageCoversThePictureAndLeavesItAsItWas) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  pc::register_builtin_backends();
  const pc::Backend* backend = pc::find_backend("sdl");
  ASSERT_NE(backend, nullptr);
  pc::HostSetup setup{"wormpit overlay test", false, false, 0, ""};
  std::unique_ptr<pc::Host> host = backend->make(setup);
  EXPECT_TRUE(host->draws_overlay());
  SDL_Window* window = WindowTitled("wormpit overlay test");
  ASSERT_NE(window, nullptr);
  SDL_SetWindowSize(window, 960, 720);
  const PlainPicture white(0xFF, 0xFF, 0xFF);
  host->present(white.picture());
  ASSERT_EQ(SDL_GetWindowSurface(window)->h, 720);
  const int x = 480, y = 360;  // the middle: the page's background, the picture's white
  EXPECT_EQ(WindowRgbAt(window, x, y), 0xFFFFFFu);

  pc::OverlayView view;
  view.title = "Options";
  view.lines = {{"volume 100"}};
  host->show_overlay(&view);
  const uint32_t covered = WindowRgbAt(window, x, y);
  EXPECT_NE(covered, 0xFFFFFFu);
  EXPECT_LT(covered & 0xFF, 0x80u);  // mostly the page's dark blue, a little of the white
  // A note waits under the page: the page says what it would.
  host->show_note("paused");
  EXPECT_EQ(WindowRgbAt(window, 1, 1), covered);
  // A new picture comes under the page, which stays over it.
  host->present(white.picture());
  EXPECT_EQ(WindowRgbAt(window, x, y), covered);

  host->show_overlay(nullptr);
  EXPECT_EQ(WindowRgbAt(window, x, y), 0xFFFFFFu);
  host.reset();
}

// The game in a window of the display, its settings folder the test's own.
class HintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(WORMPIT_BACKENDS_BUILT).find("sdl") == std::string::npos) GTEST_SKIP() << "no window backend";
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    if (!Have("xdotool") || !Have("import")) GTEST_SKIP() << "needs xdotool and import";
    dir_ = fs::path(WORMPIT_BINARY_DIR) / "test-overlay" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "config" / "wormpit");
  }
  void TearDown() override {
    if (game_ > 0) {
      ::kill(game_, SIGKILL);
      ::waitpid(game_, nullptr, 0);
    }
  }
  // Starts the game; returns once its window is there, its id in window.id.
  void Launch(const std::string& args) {
    game_ = ::fork();
    if (game_ == 0) {
      const std::string command = "exec env SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME='" + (dir_ / "config").string() + "' '" +
                                  WORMPIT_BINARY_DIR + "/app/wormpit' --data '" + WORMPIT_BINARY_DIR + "/data' " + args +
                                  " >/dev/null 2>'" + (dir_ / "stderr.txt").string() + "'";
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    const std::string id = (dir_ / "window.id").string();
    EXPECT_EQ(std::system(("timeout 20 xdotool search --sync --onlyvisible --name '^wormpit$' >'" + id + "'").c_str()), 0);
  }
  void Xdo(const std::string& args) {
    EXPECT_EQ(std::system(("xdotool " + args + " >/dev/null").c_str()), 0) << args;
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  std::string Window() const {
    std::ifstream in(dir_ / "window.id");
    std::string id;
    std::getline(in, id);
    return id;
  }
  // The game's exit status once it ends (at most 20 s from now).
  int WaitForEnd() {
    for (int i = 0; i < 400; ++i) {
      int status = 0;
      if (::waitpid(game_, &status, WNOHANG) == game_) {
        game_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The window (960 x 720, 3 bytes a pixel) once the title's picture is in it.
  std::string WindowSoonAfterStart() {
    Launch("--time-limit 8000");
    const std::string raw = (dir_ / "window.rgb").string();
    const std::string id = (dir_ / "window.id").string();
    for (int attempt = 0; attempt < 20; ++attempt) {
      std::system(("timeout 10 import -window \"$(head -n 1 '" + id + "')\" -depth 8 'rgb:" + raw + "' 2>/dev/null").c_str());
      std::ifstream in(raw, std::ios::binary);
      const std::string pixels(std::istreambuf_iterator<char>(in), {});
      // The bottom middle is the title's background once the picture is there.
      const size_t bottom = (700 * 960 + 480) * 3;
      if (pixels.size() == 960 * 720 * 3 && (pixels[bottom] != 0 || pixels[bottom + 1] != 0)) return pixels;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the title never showed";
    return "";
  }
  // Whether white text stands on the band a note has at the game's note row (picture row 8).
  static bool NoteShown(const std::string& pixels) {
    for (int y = 29; y < 29 + 11 * 3 && !pixels.empty(); ++y) {
      for (int x = 0; x < 320; ++x) {
        const size_t at = (static_cast<size_t>(y) * 960 + static_cast<size_t>(x)) * 3;
        if (pixels.compare(at, 3, "\xFF\xFF\xFF") == 0) return true;
      }
    }
    return false;
  }
  fs::path dir_;
  pid_t game_ = -1;
};

TEST_F(HintTest, AStartWithNoSettingsFileShowsTheHintAndOneWithAFileDoesNot) {
  EXPECT_TRUE(NoteShown(WindowSoonAfterStart()));
  TearDown();
  game_ = -1;
  std::ofstream(dir_ / "config" / "wormpit" / "settings.toml") << "[audio]\nmaster = 100\n";
  EXPECT_FALSE(NoteShown(WindowSoonAfterStart()));
}

TEST_F(HintTest, KeysOfTheWindowBindAKeyInTheOptionsAndSaveItWhileTheGameStaysPaused) {
  Launch("--record '" + (dir_ / "live.rec").string() + "'");
  Xdo("windowfocus --sync " + Window());
  Xdo("key F10");
  for (int i = 0; i < 6; ++i) Xdo("key Down");  // blue's up
  Xdo("key Return");
  Xdo("key k");
  for (int i = 0; i < 8; ++i) Xdo("key Up");  // save
  Xdo("key Return");
  // The title's way out, held as a player holds it: a press and release that reach a slowed
  // program in one batch come at the same millisecond, before the title has looked.
  Xdo("keydown Escape");
  Xdo("keyup Escape");
  ASSERT_EQ(WaitForEnd(), 0) << Read(dir_ / "stderr.txt");
  EXPECT_NE(Read(dir_ / "config" / "wormpit" / "settings.toml").find("\n\"K\" = \"Up\"\n"), std::string::npos);
  // The game saw the pause, the resume and the Esc (and the pointer), none of the pages' keys.
  std::string events;
  std::istringstream record(Read(dir_ / "live.rec"));
  for (std::string line; std::getline(record, line);) {
    if (!line.empty() && line[0] != '#' && line.find(" mouse ") == std::string::npos) {
      events += line.substr(line.find(' ') + 1) + "\n";
    }
  }
  // The release may come in before the program has ended.
  if (events.ends_with("up 1\n")) events.resize(events.size() - 5);
  EXPECT_EQ(events, "pause\nresume\ndown 1\n") << Read(dir_ / "live.rec");
}

}  // namespace
