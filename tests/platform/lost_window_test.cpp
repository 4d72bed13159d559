// A window destroyed by the window system (here another client destroys it) ends the program
// as closing it would: exit status 0, the captures written.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;

// Destroys the first top-level window named `name`, as another client may; false when there
// is none (yet).
bool DestroyWindowNamed(Display* display, const std::string& name) {
  ::Window root = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return false;
  bool destroyed = false;
  for (unsigned int i = 0; i < count && !destroyed; ++i) {
    char* title = nullptr;
    if (XFetchName(display, children[i], &title) && title) {
      if (name == title) {
        XDestroyWindow(display, children[i]);
        XSync(display, False);
        destroyed = true;
      }
      XFree(title);
    }
  }
  if (children) XFree(children);
  return destroyed;
}

TEST(LostWindowTest, AWindowDestroyedOutrightEndsLikeAClose) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const fs::path dir = fs::temp_directory_path() / ("wormpit-lost-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string shot = (dir / "shot.png").string(), wav = (dir / "sound.wav").string();
  const std::string command = std::string("SDL_AUDIODRIVER=dummy ") + WORMPIT_TOOL +
                              " demo --time-limit 20000 --screenshot " + shot + " --wav " + wav +
                              " 2>&1; echo \"status $?\"";
  std::FILE* run = ::popen(command.c_str(), "r");
  ASSERT_NE(run, nullptr);
  bool destroyed = false;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!destroyed && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    destroyed = DestroyWindowNamed(display, "wormpit-tool demo");
  }
  std::string output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, run)) output += buffer;
  ::pclose(run);
  XCloseDisplay(display);
  EXPECT_TRUE(destroyed);
  EXPECT_NE(output.find("status 0"), std::string::npos) << output;
  EXPECT_EQ(output.find("X Error"), std::string::npos) << output;
  EXPECT_TRUE(fs::exists(shot));
  EXPECT_GT(fs::exists(wav) ? fs::file_size(wav) : 0, 44u);
  fs::remove_all(dir);
}

}  // namespace
