// VOC loading from any bytes; what loads is played, and mixed into itself, on the DAC.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/session.h"
#include "voice/voice.h"

namespace {

void StartMachine() {
  static pc::Session* session = nullptr;
  if (session != nullptr) return;
  static char dir[] = "/tmp/wormpit-fuzz-voc-XXXXXX";
  if (::mkdtemp(dir) == nullptr || ::chdir(dir) != 0) std::abort();
  std::atexit([] { std::filesystem::remove_all(dir); });
  pc::Options options;
  options.headless = true;
  session = new pc::Session(options);
  set_machine(3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartMachine();
  std::FILE* f = std::fopen("input.voc", "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  uint8_t* block = read_voc("input.voc");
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
