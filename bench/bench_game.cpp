// CPU per play-loop tick: a two-player game on a walled field with tiles of 8 x 8, headless,
// composed, shown and ruled as in play, the tick's wait included (it only advances emulated
// time here).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "game/game.h"
#include "game/objects.h"
#include "game/random.h"
#include "game/state.h"
#include "wormpit/runtime/session.h"
#include "wormpit/video/screen.h"

using namespace wormpit;

namespace {

void MakeTiles(Sprite& s, int frames, int16_t size) {
  s.frame.clear();
  s.frame.resize(static_cast<size_t>(frames));
  for (int f = 0; f < frames; ++f) {
    SprFrame& fr = s.frame[static_cast<size_t>(f)];
    fr.xLen = fr.yLen = size;
    fr.imageSize = static_cast<int16_t>(size * size);
    fr.image = std::make_unique<uint8_t[]>(static_cast<size_t>(size * size));
    for (int i = 0; i < size * size; ++i) fr.image[static_cast<size_t>(i)] = static_cast<uint8_t>(i % 3 ? 1 + f : 0);
  }
  s.frameNum = static_cast<int16_t>(frames);
}

void WallInField() {
  std::fill(game::map, game::map + game::kCells, int8_t{0});
  for (int c = 0; c < 40; ++c) game::map[40 + c] = game::map[24 * 40 + c] = 2;
  for (int r = 1; r < 25; ++r) game::map[r * 40] = game::map[r * 40 + 39] = 2;
}

void BM_PlayTick(benchmark::State& state) {
  pc::Options o;
  o.headless = true;
  o.time_limit_ms = int64_t{1} << 40;
  pc::Session session(o);
  std::optional<game::ProgramObjects> objects;
  objects.emplace();
  MakeTiles(*game::Ru, 21, 8);
  backgrdScr = static_cast<uint8_t*>(std::calloc(kPageSize, 1));
  processScr = static_cast<uint8_t*>(std::calloc(kPageSize, 1));
  game::map = static_cast<int8_t*>(std::calloc(game::kCells, 1));
  game::SetBlue(280, 96, game::kBlueBody);
  game::SetRed(40, 96, game::kRedBody);
  game::numRu = 2;
  game::Han->Screen(processScr);
  game::SeedRandom(1);
  int32_t n = 0;
  for (auto _ : state) {
    // A fresh field every 1,000 ticks (70 s of play), as the obstacles pile up in a game;
    // lives kept up so that it never ends.
    if (n++ % 1000 == 0) WallInField();
    game::blueLife = game::redLife = 5;
    game::Tick(n);
  }
  std::free(backgrdScr);
  std::free(processScr);
  std::free(game::map);
  game::map = nullptr;
  objects.reset();
}
BENCHMARK(BM_PlayTick)->Unit(benchmark::kMicrosecond);

}  // namespace
