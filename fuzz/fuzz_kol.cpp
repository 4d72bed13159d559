// KOL and FRM loading from any bytes at all, then every loaded frame drawn at and across the
// page edges: nothing may be read or written outside its buffer.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/session.h"
#include "sprite/sprite.h"

namespace {

// One machine and two sprites for the whole run; each input starts them without frames.
Sprite* sprite = nullptr;
Sprite* single = nullptr;

void StartMachine() {
  static pc::Session* session = nullptr;
  if (session != nullptr) return;
  static char dir[] = "/tmp/wormpit-fuzz-kol-XXXXXX";
  if (::mkdtemp(dir) == nullptr || ::chdir(dir) != 0) std::abort();
  std::atexit([] { std::filesystem::remove_all(dir); });
  // The loader's messages are of no interest here.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  pc::Options options;
  options.headless = true;
  session = new pc::Session(options);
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

void WriteInput(const char* name, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(name, "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartMachine();
  WriteInput("input.kol", data, size);
  RemoveFrames(*sprite);
  sprite->LoadSpr("input");
  // The same bytes read as a frame file, into a frame of its own.
  WriteInput("input.FRM", data, size);
  std::vector<uint8_t> page(kPageSize);
  RemoveFrames(*single);
  single->AddFrame(0, 0, 3, 3, page.data());
  single->LoadFrame("input", int16_t{0});
  Screen::SetClip(0, 0, 319, 199);
  DrawEverywhere(*sprite, page.data());
  DrawEverywhere(*single, page.data());
  Screen::SetClip(13, 7, 200, 150);
  DrawEverywhere(*sprite, page.data());
  DrawEverywhere(*single, page.data());
  return 0;
}
