// PCX loading from any bytes with every set of flags: the image decoded onto a page of its
// own must never be written outside it, whatever sizes the header claims.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/session.h"
#include "video/pcx.h"

namespace {

Pcx256& StartMachine() {
  static Pcx256* pcx = nullptr;
  if (pcx != nullptr) return *pcx;
  static char dir[] = "/tmp/wormpit-fuzz-pcx-XXXXXX";
  if (::mkdtemp(dir) == nullptr || ::chdir(dir) != 0) std::abort();
  std::atexit([] { std::filesystem::remove_all(dir); });
  // The loader's messages are of no interest here.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  pc::Options options;
  options.headless = true;
  new pc::Session(options);
  pcx = new Pcx256;
  return *pcx;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Pcx256& pcx = StartMachine();
  std::FILE* f = std::fopen("input.pcx", "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);

  // A page of exactly its size on the heap, so any write beyond it is caught.
  std::vector<uint8_t> page(kPageSize);
  const int16_t set = size > 0 ? data[size - 1] % 4 : 3;
  pcx.Load("input.pcx", page.data(), set);
  return 0;
}
