// A window destroyed by the window system (here another client destroys it) ends the program
// as closing it would: exit status 0, the captures written.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;

// The process that made a window, as the window says (0 when it does not).
long WindowPid(Display* display, ::Window window) {
  const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", True);
  if (pid_atom == 0) return 0;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long pid = 0;
  if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) == Success &&
      data && count == 1 && format == 32) {
    pid = *reinterpret_cast<long*>(data);
  }
  if (data) XFree(data);
  return pid;
}

// Destroys the top-level window of process `pid`, as another client may; false when there is
// none (yet).
bool DestroyWindowOf(Display* display, long pid) {
  ::Window root = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return false;
  bool destroyed = false;
  for (unsigned int i = 0; i < count && !destroyed; ++i) {
    if (WindowPid(display, children[i]) == pid) {
      XDestroyWindow(display, children[i]);
      XSync(display, False);
      destroyed = true;
    }
  }
  if (children) XFree(children);
  return destroyed;
}

// In a window and in fullscreen alike.
class LostWindowTest : public ::testing::TestWithParam<bool> {};

TEST_P(LostWindowTest, AWindowDestroyedOutrightEndsLikeAClose) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const fs::path dir = fs::temp_directory_path() / ("wormpit-lost-" + std::to_string(::getpid()));
  fs::create_directories(dir / "wormpit");
  std::FILE* settings = std::fopen((dir / "wormpit" / "settings.toml").c_str(), "w");
  ASSERT_NE(settings, nullptr);
  std::fprintf(settings, "[video]\nfullscreen = %s\n", GetParam() ? "true" : "false");
  std::fclose(settings);
  const std::string shot = (dir / "shot.png").string(), wav = (dir / "sound.wav").string();
  const std::string record = (dir / "game.rec").string();
  // The shell says its process number and becomes the program, whose window then carries it.
  const std::string command = std::string("echo $$; SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME=") + dir.string() +
                              " exec " + WORMPIT_TOOL + " demo --time-limit 60000 --screenshot " + shot + " --wav " +
                              wav + " --record " + record + " 2>&1";
  std::FILE* run = ::popen(command.c_str(), "r");
  ASSERT_NE(run, nullptr);
  char buffer[256];
  const long pid = std::fgets(buffer, sizeof buffer, run) ? std::atol(buffer) : 0;
  bool destroyed = false;
  const auto started = std::chrono::steady_clock::now();
  while (pid > 0 && !destroyed && std::chrono::steady_clock::now() < started + std::chrono::seconds(10)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    destroyed = DestroyWindowOf(display, pid);
  }
  std::string output;
  while (std::fgets(buffer, sizeof buffer, run)) output += buffer;
  const int status = ::pclose(run);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  XCloseDisplay(display);
  EXPECT_TRUE(destroyed);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  EXPECT_LT(seconds, 30.0);  // it ended when the window went, not at its time limit
  EXPECT_EQ(output.find("X Error"), std::string::npos) << output;
  EXPECT_TRUE(fs::exists(shot));
  EXPECT_GT(fs::exists(wav) ? fs::file_size(wav) : 0, 44u);
  std::FILE* recorded = std::fopen(record.c_str(), "r");
  ASSERT_NE(recorded, nullptr);
  std::string lines;
  while (std::fgets(buffer, sizeof buffer, recorded)) lines += buffer;
  std::fclose(recorded);
  EXPECT_NE(lines.find(" end\n"), std::string::npos) << lines;
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(WindowAndFullscreen, LostWindowTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Fullscreen" : "Window"; });

}  // namespace
