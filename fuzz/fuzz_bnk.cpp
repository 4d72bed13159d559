// BNK loading from any bytes into a score's instrument list.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "wormpit/music/ims_player.h"

using namespace wormpit;

namespace {

// A score with a few instruments, so the bank's name list is searched.
void WriteScore() {
  uint8_t file[71 + 5 + 3 + 4 * 9] = {};
  file[42] = 5;   // stream length
  file[60] = 120;  // basic tempo
  const uint8_t stream[5] = {0x90, 60, 90, 0x01, 0xFC};
  std::memcpy(file + 71, stream, sizeof stream);
  file[71 + 5 + 1] = 4;  // instruments
  const char* names[4] = {"piano1", "BASS", "snare", "zzzzzzzz"};
  for (int i = 0; i < 4; ++i) std::memcpy(file + 79 + 9 * i, names[i], std::strlen(names[i]));
  std::FILE* f = std::fopen(fuzz_support::PathOf("bnk", "score.ims").c_str(), "wb");
  if (f == nullptr || std::fwrite(file, 1, sizeof file, f) != sizeof file) std::abort();
  std::fclose(f);
}

void StartMachine() {
  if (!fuzz_support::StartMachine("bnk")) return;
  WriteScore();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartMachine();
  const std::string bank = fuzz_support::WriteFile("bnk", "input.bnk", data, size);
  if (load_ims(fuzz_support::PathOf("bnk", "score.ims").c_str()) != 0) std::abort();
  load_bnk(bank.c_str());
  end_ims();
  return 0;
}
