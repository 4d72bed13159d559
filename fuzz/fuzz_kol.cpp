// KOL and FRM loading from any bytes at all, then every loaded frame drawn at and across the
// page edges: nothing may be read or written outside its buffer.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "wormpit/sprite/sprite.h"

using namespace wormpit;

namespace {

// One machine and two sprites for the whole run; each input starts them without frames.
Sprite* sprite = nullptr;
Sprite* single = nullptr;

void StartMachine() {
  if (!fuzz_support::StartMachine("kol")) return;
  sprite = new Sprite;
  single = new Sprite;
}

void RemoveFrames(Sprite& s) {
  while (s.DelFrame(0) == 0) {
  }
}

void DrawEverywhere(const Sprite& sprite, uint8_t* page) {
  const int16_t places[][2] = {{0, 0}, {-7, -3}, {310, 190}, {-32000, 100}, {100, 32000}, {160, -100}};
  for (int16_t n = 0; n < sprite.frameNum; ++n) {
    for (const auto& p : places) {
      sprite.PutSprClip(p[0], p[1], n, page);
      sprite.PutImageClip(p[0], p[1], n, page);
    }
    const SprFrame& f = sprite.frame[static_cast<size_t>(n)];
    if (f.xLen <= kScreenWidth && f.yLen <= kScreenHeight) sprite.PutSpr(0, 0, n, page);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartMachine();
  const std::string kol = fuzz_support::WriteFile("kol", "input.kol", data, size);
  RemoveFrames(*sprite);
  sprite->LoadSprFile(kol.c_str());
  // The same bytes read as a frame file, into a frame of its own.
  std::vector<uint8_t> page(kPageSize);
  RemoveFrames(*single);
  single->AddFrame(0, 0, 3, 3, page.data());
  if (single->frameNum > 0) single->LoadFrameFile(kol.c_str(), &single->frame[0]);
  Screen::SetClip(0, 0, 319, 199);
  DrawEverywhere(*sprite, page.data());
  DrawEverywhere(*single, page.data());
  Screen::SetClip(13, 7, 200, 150);
  DrawEverywhere(*sprite, page.data());
  DrawEverywhere(*single, page.data());
  return 0;
}
