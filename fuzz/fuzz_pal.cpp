// PAL loading from any bytes with every set of flags.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "wormpit/video/screen.h"

using namespace wormpit;

// The first byte chooses the flags; the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz_support::StartMachine("pal");
  const std::string path = fuzz_support::WriteFile("pal", "input.pal", data + 1, size - 1);

  Screen screen(0x13);
  std::vector<uint8_t> table(768);
  Screen::LoadPalFile(path.c_str(), data[0] & 3, table.data());
  Screen::LoadPalFile(path.c_str(), 3, palette);
  return 0;
}
