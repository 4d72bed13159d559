// PAL loading from any bytes with every set of flags.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/session.h"
#include "video/screen.h"

namespace {

void StartMachine() {
  static pc::Session* session = nullptr;
  if (session != nullptr) return;
  static char dir[] = "/tmp/wormpit-fuzz-pal-XXXXXX";
  if (::mkdtemp(dir) == nullptr || ::chdir(dir) != 0) std::abort();
  std::atexit([] { std::filesystem::remove_all(dir); });
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  pc::Options options;
  options.headless = true;
  session = new pc::Session(options);
}

}  // namespace

// The first byte chooses the flags; the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  StartMachine();
  std::FILE* f = std::fopen("input.pal", "wb");
  if (f == nullptr) std::abort();
  if (size > 1 && std::fwrite(data + 1, 1, size - 1, f) != size - 1) std::abort();
  std::fclose(f);

  Screen screen(0x13);
  std::vector<uint8_t> table(768);
  Screen::LoadPal("input", data[0] & 3, table.data());
  Screen::LoadPal("input", 3, palette);
  return 0;
}
