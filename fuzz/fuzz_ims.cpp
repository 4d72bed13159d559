// IMS loading from any bytes; what loads is played event by event for a while.

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "wormpit/music/ims_player.h"

using namespace wormpit;

namespace {

constexpr int kSteps = 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::StartMachine("ims");
  const std::string score = fuzz_support::WriteFile("ims", "input.ims", data, size);
  if (load_ims(score.c_str()) != 0) return 0;
  play_ims();
  // The clock is not installed: the steps it would schedule are taken one after another.
  for (int i = 0; i < kSteps; ++i) TimeOut();
  end_ims();
  return 0;
}
