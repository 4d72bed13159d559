// Where the screenshot hotkey saves its pictures: the desktop's pictures directory.
#pragma once

#include <string>

namespace pc {

// $XDG_PICTURES_DIR (an absolute path), else the pictures directory of the desktop's
// user-dirs.dirs ($XDG_CONFIG_HOME, else ~/.config), else ~/Pictures when it exists, else "".
std::string pictures_dir();

// The folder the hotkey's screenshots go to: "wormpit" in the pictures directory, else
// `start_dir` (where the program was started).
std::string screenshot_dir(const std::string& start_dir);

}  // namespace pc
