// Painting the game's help page over the picture, as the window does when the page opens,
// changes or the window's size does (never once a frame): its whole layer at the picture's size.
#include <benchmark/benchmark.h>

#include "game/guide.h"
#include "wormpit/backends/sdl/overlay_draw.h"
#include "wormpit/runtime/overlay.h"

namespace {

// The view the help page hands the host.
struct Catch : pc::OverlayHost {
  pc::OverlayView view;
  void overlay_opened(bool) override {}
  void preview_settings(const pc::Settings&) override {}
  bool save_settings(const pc::Settings&, std::string&) override { return true; }
  void show_overlay(const pc::OverlayView* v) override {
    if (v) view = *v;
  }
};

void PaintHelp(benchmark::State& state) {
  Catch host;
  pc::Overlay overlay(host);
  overlay.set_guide(game::Guide({"혼자 할래. 둘이서 할래  ?", "혼자", "둘이서", "빨강 지렁이 점수는 ", "파랑 지렁이 점수는 "}));
  overlay.key(pc::kHelpKey, pc::Settings{});
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  for (auto _ : state) benchmark::DoNotOptimize(pc::paint_overlay(host.view, width, height));
}
BENCHMARK(PaintHelp)->Args({960, 720})->Args({1440, 1080})->Unit(benchmark::kMillisecond);

}  // namespace
