// Files and directories as the engine sees them: names are looked up without regard to case
// in their directory, as on DOS, and directory searches come back sorted with DOS masks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace pc {

// The host path for a program's file name: an existing entry of the directory whose name
// matches without regard to case keeps its own name; otherwise the name as given.
std::string resolve_name(const std::string& name);

// fopen through resolve_name. Null on failure, with errno set. A file opened for reading must
// be a regular one: a FIFO, a device or a directory is refused before anything is read from it
// (EISDIR for a directory, ENOTSUP for the others), since it could block or never end.
std::FILE* open_file(const std::string& name, const char* mode);
// Opens a regular file for reading by its host path, as open_file does.
std::FILE* open_input(const std::string& path);
// Reads a whole regular file of at most `limit` bytes, opened as open_input does. False with
// `reason` set when it is not a regular file, is larger than the limit (checked while reading
// too, for a file that grows) or cannot be read (the system's text).
bool read_small_file(const std::string& path, size_t limit, std::string& text, std::string& reason);
// Whether a regular file can be read at `path`, found without opening it; false with `error`
// naming the file and the reason.
bool check_input(const std::string& path, std::string& error);
int remove_file(const std::string& name);
// Moves a file to the user's Trash as the freedesktop.org layout has it, so that any file
// manager can bring it back: the file goes to $XDG_DATA_HOME/Trash/files/ (the data home
// being ~/.local/share without the variable) under a name not yet taken there, and
// info/<that name>.trashinfo records its original path and the date of deletion. A Trash on
// another file system gets a copy, made under a temporary name and renamed once whole, and the
// original is removed only then; the info file is written first and removed on failure, and
// what a killed move left (an info file without its file, the copy's temporary) is cleared
// when that name is next taken.
// 0 when the file has left its directory; -1 with errno set, and the file where it was, when
// it could not be moved (or is a directory).
int trash_file(const std::string& name);
// Renames `from` over `to` (which is resolved, so an existing file keeps its own name).
int rename_file(const std::string& from, const std::string& to);

// Writes a file whole or not at all: the bytes go to a temporary file beside the target,
// which replaces the target only when commit() succeeds. Destroyed uncommitted, the
// temporary is removed and the target stays as it was.
//
// What the user had is kept: a symbolic link is followed and the file it names replaced (the
// link stays), and a file replaced keeps its mode and, where the system permits, its owner.
// The temporary name is the target's with a suffix (".tmp" and six letters or digits), the
// target's cut short when it would pass the system's longest name; a save that starts removes
// the temporaries of its target that a killed save left. A target that exists and is not a
// regular file is refused.
class ReplacingFile {
 public:
  explicit ReplacingFile(const std::string& name);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  bool is_open() const { return file_ != nullptr; }
  std::FILE* get() { return file_; }
  bool write(const void* data, size_t size);
  // Writes over bytes written before (a header whose sizes are known only at the end), then
  // goes on at the end.
  bool write_at(uint64_t offset, const void* data, size_t size);
  // Flushes, closes and renames over the target. False if any write failed or renaming did.
  bool commit();
  // As commit(), for a target that must not exist: false with EEXIST when a file is there,
  // which stays as it is.
  bool commit_new();
  // The system's reason for the first thing that failed ("No space left on device"), errno's
  // text; empty while nothing has.
  std::string failure() const;
  // The file that commit() replaces: the name resolved and its links followed.
  const std::string& target() const { return target_; }

 private:
  void fail();
  bool finish(bool replace);

  std::string target_;
  std::string temp_;
  std::FILE* file_ = nullptr;
  int error_ = 0;  // errno of the first failure
  bool not_regular_ = false;  // the target is a device or a pipe
};

// Whether `name` could be written by a ReplacingFile now (its directory exists and takes a new
// file, and it is not a directory or another file that is not a regular one), found by making
// the temporary file and removing it. False with `reason` set to the system's text.
bool check_writable(const std::string& name, std::string& reason);

// Writes past the file-size limit (ulimit -f) fail with EFBIG instead of the signal that
// would end the program without a word, so they are reported like any other write error.
void report_file_size_limit_as_error();

// One entry of a directory search.
struct DirEntry {
  std::string name;
  bool directory = false;
  long long size = 0;
};

// DOS mask matching without regard to case: '*' and '?' within the name part and the
// extension part; "*.*" matches every name, with or without a dot.
bool mask_matches(const std::string& mask, const std::string& name);

// The entries of a directory matching `mask` ("." and ".." first, then the rest sorted by
// name without regard to case). `dir` empty means the current directory. Long host names
// come back whole.
std::vector<DirEntry> find_files(const std::string& dir, const std::string& mask);

bool change_dir(const std::string& dir);
std::string current_dir();

}  // namespace pc
