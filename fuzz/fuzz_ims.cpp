// IMS loading from any bytes; what loads is played event by event for a while.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "music/ims_player.h"
#include "platform/session.h"

namespace {

void StartMachine() {
  static pc::Session* session = nullptr;
  if (session != nullptr) return;
  static char dir[] = "/tmp/wormpit-fuzz-ims-XXXXXX";
  if (::mkdtemp(dir) == nullptr || ::chdir(dir) != 0) std::abort();
  std::atexit([] { std::filesystem::remove_all(dir); });
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  pc::Options options;
  options.headless = true;
  session = new pc::Session(options);
}

constexpr int kSteps = 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartMachine();
  std::FILE* f = std::fopen("input.ims", "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  if (load_ims("input.ims") != 0) return 0;
  play_ims();
  // The clock is not installed: the steps it would schedule are taken one after another.
  for (int i = 0; i < kSteps; ++i) TimeOut();
  end_ims();
  return 0;
}
