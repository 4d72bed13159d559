// What every fuzz target over the library's loaders needs: one headless machine for the whole
// run, a temporary directory of its own, and the input written there as a file.
//
// The working directory stays where the run was started, so the corpus directories and the
// crash files libFuzzer names by relative paths are where the user expects them; the harness
// names its own files by their absolute paths.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "wormpit/runtime/session.h"

namespace fuzz_support {

// The run's own directory, made on the first call and removed at exit.
inline const std::string& Directory(const char* name) {
  static std::string dir;
  if (dir.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string("wormpit-fuzz-") + name + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    dir = pattern;
    std::atexit([] { std::filesystem::remove_all(dir); });
  }
  return dir;
}

// The absolute path of a file of the run's directory.
inline std::string PathOf(const char* target, const char* file) { return Directory(target) + "/" + file; }

// Starts the machine on the first call (true then, so the caller can set up what it keeps
// for the run). The library's messages on standard output are of no interest here.
inline bool StartMachine(const char* name) {
  static pc::Session* session = nullptr;
  if (session != nullptr) return false;
  Directory(name);
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  pc::Options options;
  options.headless = true;
  options.time_limit_ms = pc::kLatestMs;  // a long run must not meet the headless limit
  session = new pc::Session(options);
  return true;
}

// Writes the input as `file` of the run's directory; its absolute path.
inline std::string WriteFile(const char* target, const char* file, const uint8_t* data, size_t size) {
  const std::string path = PathOf(target, file);
  // A new file each run: a file cut to nothing and written again has its last contents
  // written out to disk first (so a crash cannot leave it empty), and a run waited on that.
  std::remove(path.c_str());
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  return path;
}

}  // namespace fuzz_support
