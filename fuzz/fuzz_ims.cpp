// IMS loading from any bytes; what loads is played event by event for a while.
//
// The FM chip's ports answer at once: the player is what is tried here (the chip's own model
// is tried by fuzz_fm_core, through the same ports). The chip's model answers each of the
// driver's status reads from its timers, some forty reads to a register write, which made the
// driver's setup alone cost a run milliseconds; the player takes nothing from the answers but
// its detection of the board, whose result it does not use.

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "wormpit/music/ims_player.h"
#include "wormpit/pc/sound/opl2.h"

using namespace wormpit;

namespace {

constexpr int kSteps = 128;  // the score's events one after another, its first seconds

class QuietChip : public pc::PortDevice {
 public:
  uint8_t read(uint16_t, pc::Time) override { return 0; }
  void write(uint16_t, uint8_t, pc::Time) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QuietChip chip;
  if (fuzz_support::StartMachine("ims")) pc::session().machine().attach(pc::Opl2::kIndexPort, pc::Opl2::kDataPort, &chip);
  const std::string score = fuzz_support::WriteFile("ims", "input.ims", data, size);
  if (load_ims(score.c_str()) != 0) return 0;
  play_ims();
  // The clock is not installed: the steps it would schedule are taken one after another.
  for (int i = 0; i < kSteps; ++i) TimeOut();
  end_ims();
  return 0;
}
