// VOC loading from any bytes; what loads is played, and mixed into itself, on the DAC.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "wormpit/voice/voice.h"

using namespace wormpit;

namespace {

void StartMachine() {
  if (!fuzz_support::StartMachine("voc")) return;
  set_machine(3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartMachine();
  const std::string path = fuzz_support::WriteFile("voc", "input.voc", data, size);
  uint8_t* block = read_voc(path.c_str());
  if (block == nullptr) return 0;
  const uint16_t count = static_cast<uint16_t>((block[0] << 8) | block[1]);
  if (count < 2 || count > kVoiceBufferSize) std::abort();  // read_voc must refuse these
  voice_play(block);
  pc::wait_until(pc::now() + pc::ms_to_time(2));
  voice_play(block);
  pc::wait_until(pc::now() + pc::ms_to_time(2));
  voice_stop();
  std::free(block);
  return 0;
}
