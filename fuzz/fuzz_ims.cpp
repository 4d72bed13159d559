// IMS loading from any bytes; what loads is played event by event for a while, through the
// FM driver to the machine's own chip model on its ports, as in the game (the driver's status
// reads between register writes, answered by the chip's timers, included).

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "wormpit/music/ims_player.h"

using namespace wormpit;

namespace {

// The score's events one after another: at most its first seconds, and no further than the
// start of its third pass (the second plays every event again on the voices the first left;
// a third would play them as the second did).
constexpr int kSteps = 128;
constexpr uint32_t kPasses = 2;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::StartMachine("ims");
  const std::string score = fuzz_support::WriteFile("ims", "input.ims", data, size);
  if (load_ims(score.c_str()) != 0) return 0;
  play_ims();
  // The clock is not installed: the steps it would schedule are taken one after another.
  const uint32_t loops = ims_loops.load();
  for (int i = 0; i < kSteps && ims_loops.load() - loops < kPasses; ++i) TimeOut();
  end_ims();
  return 0;
}
