// What every fuzz target over the library's loaders needs: one headless machine for the whole
// run, in a temporary directory of its own, and the input written there as a file.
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

// Starts the machine on the first call (true then, so the caller can set up what it keeps
// for the run). The library's messages on standard output are of no interest here.
inline bool StartMachine(const char* name) {
  static pc::Session* session = nullptr;
  if (session != nullptr) return false;
  static std::string dir;
  dir = std::string("/tmp/wormpit-fuzz-") + name + "-XXXXXX";
  if (::mkdtemp(dir.data()) == nullptr || ::chdir(dir.c_str()) != 0) std::abort();
  std::atexit([] { std::filesystem::remove_all(dir); });
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  pc::Options options;
  options.headless = true;
  options.time_limit_ms = INT64_C(1) << 40;  // a long run must not meet the headless limit
  session = new pc::Session(options);
  return true;
}

inline void WriteFile(const char* name, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(name, "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

}  // namespace fuzz_support
