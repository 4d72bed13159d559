// What the library's layers use, compiled with the host's calls forbidden: the names the
// library shares with them (a member time(), a file's open()) and the standard headers.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct Clock {
  int64_t time() const { return now_; }
  int64_t now_ = 0;
};

struct Archive {
  bool open(const std::string& name) { return !name.empty(); }
};

std::string describe(std::FILE* file, const Clock& clock, Archive& archive) {
  std::mutex lock;
  const std::lock_guard<std::mutex> hold(lock);
  std::atomic<int64_t> at{clock.time()};
  const bool opened = archive.open("ru.map");
  return std::to_string(at.load()) + (opened && file ? " open" : " closed");
}
