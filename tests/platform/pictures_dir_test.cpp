// The screenshot hotkey's folder follows the desktop's pictures directory: the variable, the
// user-dirs.dirs file, ~/Pictures, or the starting directory, first found first.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "wormpit/runtime/pictures_dir.h"

namespace {

namespace fs = std::filesystem;

// Sets a variable for the test's length (unset when `value` is null), putting it back after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    had_ = std::getenv(name) != nullptr;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~ScopedEnv() { had_ ? ::setenv(name_.c_str(), old_.c_str(), 1) : ::unsetenv(name_.c_str()); }

 private:
  std::string name_, old_;
  bool had_ = false;
};

TEST(PicturesDirTest, TheFirstPlaceThatAppliesIsTaken) {
  const fs::path home = fs::temp_directory_path() / ("wormpit-pictures-" + std::to_string(::getpid()));
  struct Case {
    const char* what;
    const char* variable;    // XDG_PICTURES_DIR, or null
    const char* user_dirs;   // ~/.config/user-dirs.dirs, or null
    bool pictures_folder;    // ~/Pictures exists
    std::string expected;    // "HOME" stands for the home directory; "" the starting directory
  };
  const Case cases[] = {
      {"the variable", "/srv/shots", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", true, "/srv/shots/wormpit"},
      {"a relative variable is no path", "shots", nullptr, false, ""},
      {"the desktop's file", nullptr,
       "# written by the desktop\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", true,
       "HOME/Bilder/wormpit"},
      {"an absolute path in the file", nullptr, "XDG_PICTURES_DIR=\"/data/pics\"\n", false, "/data/pics/wormpit"},
      {"the file turning the folder off", nullptr, "XDG_PICTURES_DIR=\"$HOME/\"\n", true, "HOME/Pictures/wormpit"},
      {"a file without the folder", nullptr, "XDG_MUSIC_DIR=\"$HOME/Music\"\n", true, "HOME/Pictures/wormpit"},
      {"Pictures alone", nullptr, nullptr, true, "HOME/Pictures/wormpit"},
      {"nothing at all", nullptr, nullptr, false, ""},
  };
  ScopedEnv no_config("XDG_CONFIG_HOME", nullptr);
  ScopedEnv home_env("HOME", home.c_str());
  for (const Case& c : cases) {
    fs::remove_all(home);
    fs::create_directories(home / ".config");
    if (c.user_dirs) std::ofstream(home / ".config" / "user-dirs.dirs") << c.user_dirs;
    if (c.pictures_folder) fs::create_directories(home / "Pictures");
    ScopedEnv variable("XDG_PICTURES_DIR", c.variable);
    std::string expected = c.expected.empty() ? "/start" : c.expected;
    if (expected.rfind("HOME", 0) == 0) expected = home.string() + expected.substr(4);
    EXPECT_EQ(pc::screenshot_dir("/start"), expected) << c.what;
  }
  // XDG_CONFIG_HOME moves the desktop's file.
  fs::create_directories(home / "elsewhere");
  std::ofstream(home / "elsewhere" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n";
  ScopedEnv config("XDG_CONFIG_HOME", (home / "elsewhere").c_str());
  EXPECT_EQ(pc::screenshot_dir("/start"), home.string() + "/Fotos/wormpit");
  fs::remove_all(home);
}

}  // namespace
