// A scripted mouse over the demo program: the library's cursor ends where the pointer went
// and the click is marked where the left button went down, nothing else left behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "wormpit/input/mouse.h"
#include "wormpit/runtime/capture.h"
#include "wormpit/pc/devices.h"

#include "tests/support/run_tool.h"

using namespace wormpit;

namespace {

namespace fs = std::filesystem;

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

}  // namespace

TEST(MouseDemoTest, ScreenshotShowsTheCursorAndTheClickMark) {
  const fs::path dir = fs::temp_directory_path() / ("wormpit-mouse-demo-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path keys = dir / "mouse.keys", shot = dir / "shot.png";
  // Driver coordinates: x is twice the screen column. Click at (120, 150), end at (250, 170).
  std::ofstream(keys) << "1000 mouse 240 150 0\n1100 mouse 240 150 1\n1200 mouse 240 150 0\n"
                         "1300 mouse 500 170 0\n2000 down 1\n";
  const auto run = test_support::RunTool("demo --headless --keys " + keys.string() + " --screenshot " + shot.string());
  ASSERT_EQ(run.status, 0) << run.output;
  std::vector<uint8_t> rgba;
  int w = 0, h = 0;
  std::string error;
  ASSERT_TRUE(pc::read_png(shot.string(), rgba, w, h, error)) << error;
  fs::remove_all(dir);
  ASSERT_EQ(w, 320);
  ASSERT_EQ(h, 200);

  const auto& vga = pc::Vga::default_colours();
  auto widen = [](uint8_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); };
  const Rgb black{0, 0, 0}, red{255, 0, 0}, white{255, 255, 255};
  const Rgb outline{widen(vga[3]), widen(vga[4]), widen(vga[5])};
  // The lower half is the demo's black field: only the mark and the cursor are on it.
  for (int y = 100; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const size_t at = static_cast<size_t>(y * 320 + x) * 4;
      const Rgb pixel{rgba[at], rgba[at + 1], rgba[at + 2]};
      Rgb expected = black;
      if ((y == 150 && x >= 117 && x <= 123) || (x == 120 && y >= 147 && y <= 153)) expected = red;
      // The arrow's hot spot (2, 1) lies on the pointer.
      const int c = x - 248, r = y - 169;
      if (c >= 0 && c < 16 && r >= 0 && r < 16) {
        const uint8_t index = cursorImage[static_cast<size_t>(r * 16 + c)];
        if (index == 1) expected = outline;
        if (index == 255) expected = white;
      }
      ASSERT_EQ(pixel, expected) << x << "," << y;
    }
  }
}
