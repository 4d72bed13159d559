#include "wormpit/pc/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace pc {

namespace {

bool same_without_case(const std::string& a, const std::string& b) {
  // The sizes are compared first because std::equal reads as many characters from b as a has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The cast is needed because tolower is undefined for negative values, which a plain
           // char can hold for bytes above 127.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// '*' matches any run, '?' any one character or none at the end of a part, as DOS did.
bool part_matches(const std::string& mask, const std::string& part) {
  // Greedy match with one backtrack point: star is the last '*' seen and resume is where the text
  // after it was last tried. With mask "*b" and part "abb", the first 'b' uses up the mask with a
  // character left over, so the match restarts one character later and the final 'b' fits.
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
      // Lets the last '*' swallow one more character and retries the mask just after it.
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
  // A leading dot starts no extension: ".profile" is all base, while "a.tar.gz" splits into
  // "a.tar" and "gz".
  if (dot == std::string::npos || dot == 0) {
    base = name;
    ext.clear();
  } else {
    base = name.substr(0, dot);
    ext = name.substr(dot + 1);
  }
}

// ---- the Trash ----

// Keeps errno of a failure across the clean-up after it.
class SavedErrno {
 public:
  SavedErrno() : value_(errno) {}
  ~SavedErrno() { errno = value_; }

 private:
  int value_;
};

// An XDG_DATA_HOME that is unset or not absolute falls back to HOME. The result is empty when HOME
// gives no absolute path either, and callers must check for that.
std::string trash_home() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return std::string(data) + "/Trash";
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return std::string();
  return std::string(home) + "/.local/share/Trash";
}

// Creates each missing parent in turn, then the directory itself: "/a/b" makes "/a", then "/a/b".
// Existing directories are accepted, and new ones are private to the user.
bool make_dirs(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    struct stat st;
    // A directory that exists may still answer another error (a read-only file system).
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      const SavedErrno saved;
      if (::stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    }
    // Must come before the loop's step, since npos + 1 wraps to 0 and the search would start over.
    if (slash == std::string::npos) break;
  }
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  // mkdir answers EEXIST for a plain file too, so the final path still has to be proved a
  // directory.
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return true;
}

// The path as a URI path: bytes outside the unreserved set and '/' as %XX.
std::string escape_path(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : path) {
    const auto b = static_cast<unsigned char>(c);
    if (std::isalnum(b) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out += c;
    } else {
      // The high half of the byte comes first: a space, 20h, becomes "%20".
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

// The name for the n-th try: the file's own, then with ".n" before its extension.
std::string trashed_name(const std::string& leaf, int n) {
  if (n == 1) return leaf;
  const size_t dot = leaf.rfind('.');
  // Without an extension the number goes last: "save.dat" becomes "save.2.dat" on the second try,
  // but "readme" becomes "readme.2".
  if (dot == std::string::npos || dot == 0) return leaf + "." + std::to_string(n);
  return leaf.substr(0, dot) + "." + std::to_string(n) + leaf.substr(dot);
}

// write may take only part of the data, so this loops over the remainder and retries when a signal
// interrupts it.
bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

constexpr char kTemporarySuffix[] = ".tmp";
constexpr size_t kTemporaryRandom = 6;  // mkstemp's XXXXXX

// mkstemp's pattern beside `target`: its name and a suffix, the name cut short so the whole
// stays within the longest name the system takes.
std::string temporary_pattern(const std::string& target) {
  static const std::string kSuffix = kTemporarySuffix + std::string(kTemporaryRandom, 'X');
  const size_t kLongestLeaf = NAME_MAX - kSuffix.size();
  const size_t slash = target.rfind('/');
  const size_t leaf_start = slash == std::string::npos ? 0 : slash + 1;
  std::string pattern = target;
  if (pattern.size() - leaf_start > kLongestLeaf) pattern.resize(leaf_start + kLongestLeaf);
  return pattern + kSuffix;
}

bool is_temporary_of(const std::string& entry, const std::string& prefix) {
  if (entry.size() != prefix.size() + kTemporaryRandom || entry.compare(0, prefix.size(), prefix) != 0) return false;
  return std::all_of(entry.begin() + static_cast<long>(prefix.size()), entry.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Removes the temporaries a save of the same target left when its program was killed. A save
// at work holds a lock on its temporary, and one just made (not yet locked) is young, so only
// what no running save owns goes. Whether one of a running save is there.
bool remove_stale_temporaries(const std::string& pattern) {
  static constexpr time_t kYoungest = 2;  // seconds
  const size_t slash = pattern.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : pattern.substr(0, slash == 0 ? 1 : slash);
  const std::string prefix = pattern.substr(slash == std::string::npos ? 0 : slash + 1, pattern.size() -
                                            (slash == std::string::npos ? 0 : slash + 1) - kTemporaryRandom);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return false;
  const time_t now = std::time(nullptr);
  bool live = false;
  while (const dirent* e = ::readdir(d)) {
    if (!is_temporary_of(e->d_name, prefix)) continue;
    const int fd = ::openat(::dirfd(d), e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && now - st.st_mtime >= kYoungest &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      ::unlinkat(::dirfd(d), e->d_name, 0);
    } else {
      live = true;
    }
    ::close(fd);
  }
  ::closedir(d);
  return live;
}

// An info file whose move never ended (its program was killed): no file of its name in the
// Trash, no copy at work towards it, no lock held on it and not just made. Removed, with the
// copy's temporaries, so its name can be taken again.
bool remove_abandoned_reservation(const std::string& trash, const std::string& name) {
  static constexpr time_t kYoungest = 2;  // seconds: another program between its info and its move
  const std::string info = trash + "/info/" + name + ".trashinfo";
  const std::string file = trash + "/files/" + name;
  const int fd = ::open(info.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat held, named, st;
  const bool abandoned = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
                         ::lstat(info.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
                         std::time(nullptr) - held.st_mtime >= kYoungest && ::lstat(file.c_str(), &st) != 0 &&
                         !remove_stale_temporaries(temporary_pattern(file)) && ::unlink(info.c_str()) == 0;
  ::close(fd);
  return abandoned;
}

// Reserves a name in the Trash by creating its info file (which no other program can then
// take) and writes the record into it. The info file stays open and locked while the move
// lasts (`info_fd`). The name chosen, or empty with errno set.
std::string reserve_in_trash(const std::string& trash, const std::string& leaf, const std::string& original,
                             int& info_fd) {
  char date[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  const std::string record = "[Trash Info]\nPath=" + escape_path(original) + "\nDeletionDate=" + date + "\n";
  for (int n = 1; n < 10000; ++n) {
    const std::string name = trashed_name(leaf, n);
    const std::string info = trash + "/info/" + name + ".trashinfo";
    const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
      if (remove_abandoned_reservation(trash, name)) --n;  // that name again
      continue;
    }
    if (fd < 0) return std::string();
    struct stat st;
    const bool taken = ::lstat((trash + "/files/" + name).c_str(), &st) == 0;
    const bool written = !taken && ::flock(fd, LOCK_EX) == 0 && write_all(fd, record.data(), record.size()) &&
                         ::fsync(fd) == 0;
    if (written) {
      info_fd = fd;
      return name;
    }
    SavedErrno saved;
    ::unlink(info.c_str());
    ::close(fd);
    if (!taken) return std::string();
  }
  errno = EEXIST;
  return std::string();
}

// Copies a regular file whole, with its mode, to a new file `to` by way of a temporary beside
// it that takes the name only once it is whole, so no cut copy ever has the name; on failure
// nothing of the copy is left.
bool copy_file(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  std::string temp = temporary_pattern(to);
  remove_stale_temporaries(temp);
  struct stat st;
  const int out = ::fstat(in, &st) == 0 ? ::mkstemp(temp.data()) : -1;
  bool ok = out >= 0 && ::flock(out, LOCK_EX) == 0 && ::fchmod(out, st.st_mode & 07777) == 0;
  char buffer[65536];
  while (ok) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    ok = write_all(out, buffer, static_cast<size_t>(n));
  }
  ok = ok && ::fsync(out) == 0;
  SavedErrno saved;
  ::close(in);
  if (out >= 0 && ::close(out) != 0) ok = false;
  if (ok && ::rename(temp.c_str(), to.c_str()) != 0) ok = false;
  if (!ok && out >= 0) ::unlink(temp.c_str());
  return ok;
}

}  // namespace

// Returns the name with its last part spelled as on disk. An exact match wins; otherwise the first
// directory entry equal but for case is taken. Directory parts are used as given. When nothing
// matches, the name comes back unchanged, so a new file gets the caller's spelling.
std::string resolve_name(const std::string& name) {
  const size_t slash = name.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : name.substr(0, slash));
  const std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
  if (leaf.empty()) return name;
  struct stat st;
  // lstat rather than stat, so a link whose target is missing still counts as an exact match.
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
  // Non-blocking mode served only the open itself; it is cleared so that the stream reads
  // normally.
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
  // Only pure reading takes the checked path. Modes that write or update, such as "wb" or "r+b",
  // go straight to fopen.
  const bool reading = mode[0] == 'r' && std::strchr(mode, '+') == nullptr;
  return reading ? open_input(path) : std::fopen(path.c_str(), mode);
}

bool read_small_file(const std::string& path, size_t limit, std::string& text, std::string& reason) {
  std::FILE* file = open_input(path);
  if (!file) {
    SavedErrno saved;
    reason = errno == EISDIR   ? "a directory, not a regular file"
             : errno == ENOTSUP ? "not a regular file (a device or a pipe)"
                                : std::strerror(errno);
    return false;
  }
  struct stat st;
  bool too_large = ::fstat(::fileno(file), &st) == 0 && static_cast<uint64_t>(st.st_size) > limit;
  text.clear();
  char buffer[8192];
  while (!too_large) {
    const size_t n = std::fread(buffer, 1, sizeof buffer, file);
    if (n == 0) break;
    too_large = text.size() + n > limit;
    if (!too_large) text.append(buffer, n);
  }
  const int error = too_large ? EFBIG : std::ferror(file) ? errno : 0;
  std::fclose(file);
  if (error != 0) {
    reason = too_large ? "larger than " + std::to_string(limit) + " bytes" : std::strerror(error);
    errno = error;
  }
  return error == 0;
}

// Tests by name without opening, and fills error with a message for the user when it returns
// false.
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

int trash_file(const std::string& name) {
  const std::string path = resolve_name(name);
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return -1;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return -1;
  }
  const std::string trash = trash_home();
  if (trash.empty()) {
    errno = ENOENT;
    return -1;
  }
  if (!make_dirs(trash + "/files") || !make_dirs(trash + "/info")) return -1;
  const size_t slash = path.rfind('/');
  const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string original = path[0] == '/' ? path : current_dir() + "/" + path;
  int info_fd = -1;
  const std::string trashed = reserve_in_trash(trash, leaf, original, info_fd);
  if (trashed.empty()) return -1;
  const std::string info = trash + "/info/" + trashed + ".trashinfo";
  const std::string target = trash + "/files/" + trashed;
  bool moved = ::rename(path.c_str(), target.c_str()) == 0;
  if (!moved && errno == EXDEV && copy_file(path, target)) {
    moved = ::unlink(path.c_str()) == 0;
    if (!moved) {
      SavedErrno saved;
      ::unlink(target.c_str());
    }
  }
  SavedErrno saved;
  if (!moved) ::unlink(info.c_str());
  ::close(info_fd);
  return moved ? 0 : -1;
}

int rename_file(const std::string& from, const std::string& to) {
  return std::rename(resolve_name(from).c_str(), resolve_name(to).c_str());
}

namespace {

// The file a link names, following links in turn; a path that is not a link comes back as it is.
std::string follow_links(std::string path) {
  // The cap ends a cycle of links, which would otherwise loop forever.
  for (int hops = 0; hops < 40; ++hops) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
    if (length < 0) break;
    // readlink does not terminate its result, so the length is passed explicitly.
    std::string next(target, static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    // A relative target counts from the link's own directory: "/games/a" pointing to "b" gives
    // "/games/b".
    if (next[0] != '/' && slash != std::string::npos) next = path.substr(0, slash + 1) + next;
    path = next;
  }
  return path;
}

}  // namespace

ReplacingFile::ReplacingFile(const std::string& name) : target_(follow_links(resolve_name(name))) {
  struct stat existing;
  const bool exists = ::stat(target_.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) {
    error_ = S_ISDIR(existing.st_mode) ? EISDIR : ENOTSUP;
    not_regular_ = !S_ISDIR(existing.st_mode);
    return;
  }
  std::string pattern = temporary_pattern(target_);
  remove_stale_temporaries(pattern);
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    fail();
    return;
  }
  ::flock(fd, LOCK_EX);  // ours while the save lasts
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
  // file_ is still set only when commit was not called, so the unfinished save is thrown away and
  // the target stays untouched.
  if (file_) {
    std::fclose(file_);
    std::remove(temp_.c_str());
  }
  // A caller that reports a failed save after this finds its reason in errno.
  if (error_ != 0) errno = error_;
}

void ReplacingFile::fail() {
  // Keeps the first error, since later ones are often just its consequences. EIO stands in when a
  // call failed without setting errno.
  if (error_ == 0) error_ = errno != 0 ? errno : EIO;
}

bool ReplacingFile::write(const void* data, size_t size) {
  if (!file_ || error_ != 0) return false;
  if (size > 0 && std::fwrite(data, 1, size, file_) != size) fail();
  return error_ == 0;
}

// Patches data already written, such as a header whose sizes are known only at the end, then
// returns to the end so that the next write appends.
bool ReplacingFile::write_at(uint64_t offset, const void* data, size_t size) {
  if (!file_ || error_ != 0) return false;
  if (::fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0 || !write(data, size) ||
      ::fseeko(file_, 0, SEEK_END) != 0) {
    fail();
  }
  return error_ == 0;
}

bool ReplacingFile::commit() { return finish(true); }

bool ReplacingFile::commit_new() { return finish(false); }

// A hard link takes the name only where none is; a file system without links gets a rename
// once no file is seen there.
bool ReplacingFile::finish(bool replace) {
  if (!file_) return false;
  if (std::fflush(file_) != 0 || ::fsync(::fileno(file_)) != 0) fail();
  if (std::fclose(file_) != 0) fail();
  file_ = nullptr;
  if (error_ == 0 && replace && std::rename(temp_.c_str(), target_.c_str()) != 0) fail();
  if (error_ == 0 && !replace) {
    struct stat st;
    if (::link(temp_.c_str(), target_.c_str()) == 0) {
      ::unlink(temp_.c_str());
    } else if (errno == EEXIST || ::lstat(target_.c_str(), &st) == 0) {
      errno = EEXIST;
      fail();
    } else if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
      fail();
    }
  }
  if (error_ != 0) {
    std::remove(temp_.c_str());
    errno = error_;
    return false;
  }
  return true;
}

std::string ReplacingFile::failure() const {
  if (not_regular_) return "not a regular file (a device or a pipe)";
  return error_ != 0 ? std::strerror(error_) : std::string();
}

// Goes through the start of a real save, creating the temporary file, and drops it without commit.
// This tests the directory as well as the target and does not change the target.
bool check_writable(const std::string& name, std::string& reason) {
  ReplacingFile probe(name);
  reason = probe.failure();
  return probe.is_open();
}

// By default this signal ends the process when a file passes its size limit. Ignored, it lets the
// write fail with an error that callers can handle. The setting holds for the whole process.
void report_file_size_limit_as_error() { std::signal(SIGXFSZ, SIG_IGN); }

bool mask_matches(const std::string& mask, const std::string& name) {
  // "*.*" also takes names without a dot, which the split comparison below would not require but
  // states nothing about, so it is settled here at once.
  if (mask == "*.*" || mask == "*") return true;
  std::string mask_base, mask_ext, base, ext;
  split(mask, mask_base, mask_ext);
  // A mask without a dot is held against the whole name, so "read*" also finds "readme.txt". With
  // a dot, base and extension must each match: "*." finds only names whose extension is empty.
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
    // stat follows links, so a link to a directory is listed as a directory, and an entry that
    // cannot be examined is left out.
    if (::stat(full.c_str(), &st) != 0) continue;
    rest.push_back({name, S_ISDIR(st.st_mode), static_cast<long long>(st.st_size)});
  }
  ::closedir(d);
  std::sort(rest.begin(), rest.end(), [](const DirEntry& a, const DirEntry& b) {
    const std::string la = lower(a.name), lb = lower(b.name);
    // The exact spelling breaks ties between names that differ only in case, which keeps the order
    // the same whatever order readdir gives.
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
