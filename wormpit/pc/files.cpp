#include "wormpit/pc/files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <climits>

namespace pc {

namespace {

bool same_without_case(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// '*' matches any run, '?' any one character or none at the end of a part, as DOS did.
bool part_matches(const std::string& mask, const std::string& part) {
  size_t m = 0, p = 0, star = std::string::npos, resume = 0;
  while (p < part.size()) {
    if (m < mask.size() && (mask[m] == '?' || std::tolower(static_cast<unsigned char>(mask[m])) ==
                                                std::tolower(static_cast<unsigned char>(part[p])))) {
      ++m;
      ++p;
    } else if (m < mask.size() && mask[m] == '*') {
      star = m++;
      resume = p;
    } else if (star != std::string::npos) {
      m = star + 1;
      p = ++resume;
    } else {
      return false;
    }
  }
  while (m < mask.size() && (mask[m] == '*' || mask[m] == '?')) ++m;
  return m == mask.size();
}

void split(const std::string& name, std::string& base, std::string& ext) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) {
    base = name;
    ext.clear();
  } else {
    base = name.substr(0, dot);
    ext = name.substr(dot + 1);
  }
}

}  // namespace

std::string resolve_name(const std::string& name) {
  const size_t slash = name.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : name.substr(0, slash));
  const std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
  if (leaf.empty()) return name;
  struct stat st;
  if (::lstat(name.c_str(), &st) == 0) return name;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return name;
  std::string found;
  while (dirent* e = ::readdir(d)) {
    if (same_without_case(e->d_name, leaf)) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  if (found.empty()) return name;
  return slash == std::string::npos ? found : name.substr(0, slash + 1) + found;
}

std::FILE* open_file(const std::string& name, const char* mode) {
  return std::fopen(resolve_name(name).c_str(), mode);
}

int remove_file(const std::string& name) { return std::remove(resolve_name(name).c_str()); }

int rename_file(const std::string& from, const std::string& to) {
  return std::rename(resolve_name(from).c_str(), resolve_name(to).c_str());
}

ReplacingFile::ReplacingFile(const std::string& name) : target_(resolve_name(name)) {
  temp_ = target_ + ".tmpXXXXXX";
  std::vector<char> pattern(temp_.begin(), temp_.end());
  pattern.push_back('\0');
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return;
  temp_ = pattern.data();
  ::fchmod(fd, 0644);
  file_ = ::fdopen(fd, "wb");
  if (!file_) {
    ::close(fd);
    std::remove(temp_.c_str());
  }
}

ReplacingFile::~ReplacingFile() {
  if (file_) {
    std::fclose(file_);
    std::remove(temp_.c_str());
  }
}

bool ReplacingFile::write(const void* data, size_t size) {
  if (!file_ || failed_) return false;
  if (size > 0 && std::fwrite(data, 1, size, file_) != size) failed_ = true;
  return !failed_;
}

bool ReplacingFile::commit() {
  if (!file_) return false;
  const bool flushed = std::fflush(file_) == 0 && ::fsync(::fileno(file_)) == 0;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (failed_ || !flushed || !closed || std::rename(temp_.c_str(), target_.c_str()) != 0) {
    std::remove(temp_.c_str());
    return false;
  }
  return true;
}

bool mask_matches(const std::string& mask, const std::string& name) {
  if (mask == "*.*" || mask == "*") return true;
  std::string mask_base, mask_ext, base, ext;
  split(mask, mask_base, mask_ext);
  if (mask.find('.') == std::string::npos) return part_matches(mask, name);
  split(name, base, ext);
  return part_matches(mask_base, base) && part_matches(mask_ext, ext);
}

std::vector<DirEntry> find_files(const std::string& dir, const std::string& mask) {
  std::vector<DirEntry> entries;
  const std::string path = dir.empty() ? "." : dir;
  DIR* d = ::opendir(path.c_str());
  if (!d) return entries;
  std::vector<DirEntry> rest;
  DirEntry dot{".", true, 0}, dotdot{"..", true, 0};
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (!mask_matches(mask, name)) continue;
    struct stat st;
    const std::string full = path + "/" + name;
    if (::stat(full.c_str(), &st) != 0) continue;
    rest.push_back({name, S_ISDIR(st.st_mode), static_cast<long long>(st.st_size)});
  }
  ::closedir(d);
  std::sort(rest.begin(), rest.end(), [](const DirEntry& a, const DirEntry& b) {
    const std::string la = lower(a.name), lb = lower(b.name);
    return la != lb ? la < lb : a.name < b.name;
  });
  if (mask_matches(mask, ".")) entries.push_back(dot);
  if (mask_matches(mask, "..")) entries.push_back(dotdot);
  entries.insert(entries.end(), rest.begin(), rest.end());
  return entries;
}

bool change_dir(const std::string& dir) { return ::chdir(resolve_name(dir).c_str()) == 0; }

std::string current_dir() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

}  // namespace pc
