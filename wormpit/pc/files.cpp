#include "wormpit/pc/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <climits>
#include <csignal>
#include <cstring>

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

std::FILE* open_input(const std::string& path) {
  // Opened without waiting, so a FIFO with no writer is seen for what it is, not waited on.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int reason = S_ISDIR(st.st_mode) ? EISDIR : ENOTSUP;
    ::close(fd);
    errno = reason;
    return nullptr;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  std::FILE* file = flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ? nullptr : ::fdopen(fd, "rb");
  if (!file) {
    const int reason = errno;
    ::close(fd);
    errno = reason;
  }
  return file;
}

std::FILE* open_file(const std::string& name, const char* mode) {
  const std::string path = resolve_name(name);
  const bool reading = mode[0] == 'r' && std::strchr(mode, '+') == nullptr;
  return reading ? open_input(path) : std::fopen(path.c_str(), mode);
}

bool check_input(const std::string& path, std::string& error) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    error = "cannot open '" + path + "': " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = "'" + path + "' is " + (S_ISDIR(st.st_mode) ? "a directory" : "not a regular file");
    return false;
  }
  if (::access(path.c_str(), R_OK) != 0) {
    error = "cannot open '" + path + "': " + std::strerror(errno);
    return false;
  }
  return true;
}

int remove_file(const std::string& name) { return std::remove(resolve_name(name).c_str()); }

int rename_file(const std::string& from, const std::string& to) {
  return std::rename(resolve_name(from).c_str(), resolve_name(to).c_str());
}

namespace {

// The file a link names, following links in turn; a path that is not a link comes back as it is.
std::string follow_links(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
    if (length < 0) break;
    std::string next(target, static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    if (next[0] != '/' && slash != std::string::npos) next = path.substr(0, slash + 1) + next;
    path = next;
  }
  return path;
}

// mkstemp's pattern beside `target`: its name and a suffix, the name cut short so the whole
// stays within the longest name the system takes.
std::string temporary_pattern(const std::string& target) {
  static constexpr char kSuffix[] = ".tmpXXXXXX";
  static constexpr size_t kLongestLeaf = NAME_MAX - (sizeof kSuffix - 1);
  const size_t slash = target.rfind('/');
  const size_t leaf_start = slash == std::string::npos ? 0 : slash + 1;
  std::string pattern = target;
  if (pattern.size() - leaf_start > kLongestLeaf) pattern.resize(leaf_start + kLongestLeaf);
  return pattern + kSuffix;
}

}  // namespace

ReplacingFile::ReplacingFile(const std::string& name) : target_(follow_links(resolve_name(name))) {
  struct stat existing;
  const bool exists = ::stat(target_.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) {
    error_ = S_ISDIR(existing.st_mode) ? EISDIR : ENOTSUP;
    return;
  }
  std::string pattern = temporary_pattern(target_);
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    fail();
    return;
  }
  temp_ = pattern;
  if (exists) {
    // The owner first: changing it may clear the set-user and set-group bits.
    if ((existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()) &&
        ::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
      [[maybe_unused]] const int group_kept = ::fchown(fd, static_cast<uid_t>(-1), existing.st_gid);
    }
    ::fchmod(fd, existing.st_mode & 07777);
  } else {
    ::fchmod(fd, 0644);
  }
  file_ = ::fdopen(fd, "wb");
  if (!file_) {
    fail();
    ::close(fd);
    std::remove(temp_.c_str());
  }
}

ReplacingFile::~ReplacingFile() {
  if (file_) {
    std::fclose(file_);
    std::remove(temp_.c_str());
  }
  // A caller that reports a failed save after this finds its reason in errno.
  if (error_ != 0) errno = error_;
}

void ReplacingFile::fail() {
  if (error_ == 0) error_ = errno != 0 ? errno : EIO;
}

bool ReplacingFile::write(const void* data, size_t size) {
  if (!file_ || error_ != 0) return false;
  if (size > 0 && std::fwrite(data, 1, size, file_) != size) fail();
  return error_ == 0;
}

bool ReplacingFile::write_at(uint64_t offset, const void* data, size_t size) {
  if (!file_ || error_ != 0) return false;
  if (::fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0 || !write(data, size) ||
      ::fseeko(file_, 0, SEEK_END) != 0) {
    fail();
  }
  return error_ == 0;
}

bool ReplacingFile::commit() {
  if (!file_) return false;
  if (std::fflush(file_) != 0 || ::fsync(::fileno(file_)) != 0) fail();
  if (std::fclose(file_) != 0) fail();
  file_ = nullptr;
  if (error_ == 0 && std::rename(temp_.c_str(), target_.c_str()) != 0) fail();
  if (error_ != 0) {
    std::remove(temp_.c_str());
    errno = error_;
    return false;
  }
  return true;
}

std::string ReplacingFile::failure() const { return error_ != 0 ? std::strerror(error_) : std::string(); }

bool check_writable(const std::string& name, std::string& reason) {
  ReplacingFile probe(name);
  reason = probe.failure();
  return probe.is_open();
}

void report_file_size_limit_as_error() { std::signal(SIGXFSZ, SIG_IGN); }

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
