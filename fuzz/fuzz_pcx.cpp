// PCX loading from any bytes with every set of flags: the image decoded onto a page of its
// own must never be written outside it, whatever sizes the header claims.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "wormpit/video/pcx.h"

using namespace wormpit;

namespace {

Pcx256& StartMachine() {
  static Pcx256* pcx = nullptr;
  if (fuzz_support::StartMachine("pcx")) pcx = new Pcx256;
  return *pcx;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Pcx256& pcx = StartMachine();
  const std::string path = fuzz_support::WriteFile("pcx", "input.pcx", data, size);

  // A page of exactly its size on the heap, so any write beyond it is caught.
  std::vector<uint8_t> page(kPageSize);
  const int16_t set = size > 0 ? data[size - 1] % 4 : 3;
  pcx.Load(path.c_str(), page.data(), set);
  return 0;
}
