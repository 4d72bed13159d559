/*
 * Checks directories for a complete set of data files and words the messages about what was found.
 * find_data_places tries the current directory before the installed one and accepts a directory
 * only when missing_files returns an empty list for it. describe_missing runs that check again on
 * the disk, so it reports what is lacking at the time of the message.
 */
#include "wormpit/runtime/data_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "wormpit/pc/files.h"

namespace pc {

std::vector<std::string> missing_files(const std::string& dir, const std::vector<std::string>& files) {
  std::vector<std::string> missing;
  for (const std::string& file : files) {
    struct stat st;
    // stat follows links, so a link to a regular file counts, while a directory of that name is
    // missing.
    if (::stat(resolve_name(dir + "/" + file).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) missing.push_back(file);
  }
  return missing;
}

DataPlaces find_data_places(const std::string& current, const std::string& installed,
                            const std::vector<std::string>& files) {
  DataPlaces places{"", {current}};
  if (missing_files(current, files).empty()) {
    places.chosen = current;
    return places;
  }
  // An installed directory spelled like the current one is not looked in or reported twice.
  if (installed.empty() || installed == current) return places;
  places.looked.push_back(installed);
  if (missing_files(installed, files).empty()) places.chosen = installed;
  return places;
}

std::string describe_missing(const std::vector<std::string>& looked, const std::vector<std::string>& files) {
  std::string text;
  for (const std::string& dir : looked) {
    if (!text.empty()) text += "; ";
    text += dir + " lacks " + list_places(missing_files(dir, files));
  }
  return text;
}

std::string executable_dir() {
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  const std::string exe(path, static_cast<size_t>(n));
  const size_t slash = exe.rfind('/');
  // "/usr/bin/wormpit" gives "/usr/bin"; "/wormpit" has its slash at 0 and keeps it, giving "/".
  return slash == std::string::npos ? "" : exe.substr(0, slash == 0 ? 1 : slash);
}

std::string list_places(const std::vector<std::string>& places) {
  std::string text;
  for (size_t i = 0; i < places.size(); ++i) {
    // With three places, i = 1 adds ", " and i = 2, the last, adds " and ".
    if (i > 0) text += i + 1 == places.size() ? " and " : ", ";
    text += places[i];
  }
  return text;
}

}  // namespace pc
