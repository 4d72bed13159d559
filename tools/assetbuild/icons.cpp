/*
 * Composes two small pictures from the finished sprite files and writes each as a PNG at every
 * icon size. write_icons draws a ground tile and then a few sprite cells into the top left corner
 * of a screen-sized page, and write_icon enlarges that corner. Both .kol files must already exist
 * in the data directory, so this runs after the sprites have been saved.
 */
#include "tools/assetbuild/icons.h"

#include <cstdint>
#include <filesystem>

#include "tools/assetbuild/source_text.h"
#include "wormpit/runtime/capture.h"
#include "wormpit/sprite/sprite.h"

namespace assets {

namespace {

namespace fs = std::filesystem;
using namespace wormpit;

constexpr int kIconSide = 16;
constexpr const char* kIconNames[] = {"wormpit", "wormpit-workshop"};

// Frames of ru.kol and rubase.kol the icons are made of.
constexpr int16_t kBlueHeadUp = 0, kBlueBody = 4, kRedHeadRight = 7, kFood = 10, kItem = 20;
constexpr int16_t kGridGround = 0, kEarthGround = 3;

// Position in pixels within the 16 x 16 picture. Playfield frames are 8 x 8, so each cell fills
// one quarter; the game's icon leaves the upper right one as bare ground.
struct Cell {
  int16_t x, y, frame;
};

// The game: the blue worm turning up towards food, on the playfield's earth. The workshop: a
// sheet of sprites on the dark grid ground.
constexpr Cell kGameCells[] = {{0, 0, kFood}, {0, 8, kBlueHeadUp}, {8, 8, kBlueBody}};
constexpr Cell kWorkshopCells[] = {{0, 0, kBlueHeadUp}, {8, 0, kRedHeadRight}, {0, 8, kFood}, {8, 8, kItem}};

void write_icon(const std::vector<uint8_t>& page, const PaletteTable& table, const fs::path& dir,
                const std::string& name) {
  for (const int size : kIconSizes) {
    // Exact only while each entry of kIconSizes is a multiple of 16.
    const int scale = size / kIconSide;
    std::vector<uint8_t> rgb(static_cast<size_t>(size * size * 3));
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        // Rows of the page are kScreenWidth apart, not 16. At size 48 the scale is 3, so output
        // pixel (17, 5) takes page pixel (5, 1).
        const uint8_t index = page[static_cast<size_t>((y / scale) * kScreenWidth + x / scale)];
        for (int c = 0; c < 3; ++c) {
          rgb[static_cast<size_t>((y * size + x) * 3 + c)] = pc::dac_to_8bit(table.rgb[index * 3 + c]);
        }
      }
    }
    const fs::path folder = dir / "hicolor" / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
    fs::create_directories(folder);
    const std::string png = (folder / (name + ".png")).string();
    std::string error;
    if (!pc::write_png(png, rgb.data(), size, size, 3, error)) throw BuildError(png + ": " + error);
  }
}

}  // namespace

void write_icons(const std::string& data_dir, const PaletteTable& table, const std::string& dir) {
  Sprite base, ru;
  if (base.LoadSprFile((fs::path(data_dir) / "rubase.kol").string().c_str()) != 0 ||
      ru.LoadSprFile((fs::path(data_dir) / "ru.kol").string().c_str()) != 0) {
    throw BuildError("the sprites cannot be loaded back for the icons");
  }
  std::vector<uint8_t> page(kPageSize, 0);
  base.PutImageClip(0, 0, kEarthGround, page.data());
  for (const Cell& cell : kGameCells) ru.PutSprClip(cell.x, cell.y, cell.frame, page.data());
  write_icon(page, table, dir, kIconNames[0]);

  // The page is not cleared between icons: this ground has to cover the whole corner, or parts of
  // the first picture would show through.
  base.PutImageClip(0, 0, kGridGround, page.data());
  for (const Cell& cell : kWorkshopCells) ru.PutSprClip(cell.x, cell.y, cell.frame, page.data());
  write_icon(page, table, dir, kIconNames[1]);
}

}  // namespace assets
