#include "wormpit/runtime/pictures_dir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "wormpit/pc/files.h"

namespace pc {

namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The value of `XDG_PICTURES_DIR="$HOME/..."` or `="/..."` in a user-dirs.dirs file; "" when
// the file has none, or names the home directory itself (which means the folder is turned off).
std::string from_user_dirs(const std::string& file, const std::string& home) {
  // Far more than the few lines of folders the file holds.
  constexpr size_t kLongestFile = 1 << 20;
  std::string text, reason, found;
  if (!read_small_file(file, kLongestFile, text, reason)) return "";
  const std::string key = "XDG_PICTURES_DIR=\"";
  for (size_t start = 0, line_end = 0; start < text.size(); start = line_end + 1) {
    line_end = std::min(text.find('\n', start), text.size());
    const std::string line = text.substr(start, line_end - start);
    if (line.rfind(key, 0) != 0) continue;
    const size_t end = line.find('"', key.size());
    if (end == std::string::npos) continue;
    std::string value = line.substr(key.size(), end - key.size());
    if (value.rfind("$HOME", 0) == 0) {
      if (home.empty()) continue;
      value = home + value.substr(5);
    }
    found = value;  // the last line of the key counts, as a shell reading the file would take it
  }
  if (found.empty() || found[0] != '/') return "";
  const std::filesystem::path path = std::filesystem::path(found).lexically_normal();
  if (!home.empty() && path == std::filesystem::path(home + "/").lexically_normal()) return "";
  return path.string();
}

}  // namespace

std::string pictures_dir() {
  const std::string pictures = env("XDG_PICTURES_DIR");
  if (!pictures.empty() && pictures[0] == '/') return pictures;
  const std::string home = env("HOME");
  std::string config = env("XDG_CONFIG_HOME");
  if (config.empty() || config[0] != '/') config = home.empty() ? "" : home + "/.config";
  if (!config.empty()) {
    const std::string from_file = from_user_dirs(config + "/user-dirs.dirs", home);
    if (!from_file.empty()) return from_file;
  }
  std::error_code ec;
  if (!home.empty() && std::filesystem::is_directory(home + "/Pictures", ec)) return home + "/Pictures";
  return "";
}

std::string screenshot_dir(const std::string& start_dir) {
  const std::string pictures = pictures_dir();
  return pictures.empty() ? start_dir : pictures + "/wormpit";
}

}  // namespace pc
