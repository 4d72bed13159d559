// A PAL file's 256 colours as a 16 x 16 grid of swatches; the entry under the pointer (or
// moved to with the arrows) is marked and its components shown.
#include <algorithm>
#include <string>

#include "app/workshop/workshop.h"
#include "wormpit/pc/pc.h"
#include "wormpit/pc/scan_codes.h"
#include "wormpit/video/screen.h"

using namespace wormpit;
using namespace pc::scan_codes;

namespace workshop {

namespace {

constexpr int kSide = 16;
// Sixteen swatches of 20 pixels span the 320-pixel screen exactly, and sixteen rows of 10 from
// kGridTop end at row 179, clear of the help line that starts at 182.
constexpr int16_t kSwatchWidth = 20, kSwatchHeight = 10, kGridTop = 20;

class PaletteViewer {
 public:
  PaletteViewer(Workshop& w, const std::string& name) : w_(w), name_(name) {}
  std::string Run();

 private:
  static int16_t SwatchX(int i) { return static_cast<int16_t>(i % kSide * kSwatchWidth); }
  static int16_t SwatchY(int i) { return static_cast<int16_t>(kGridTop + i / kSide * kSwatchHeight); }
  // The inverse of SwatchX and SwatchY: the point (45, 37) is in row 17 / 10 = 1 and column 45 /
  // 20 = 2, so it is entry 18. Only y is checked, because a pointer x from 0 to 319 falls in
  // columns 0 to 15.
  static int EntryAt(int16_t x, int16_t y) {
    if (y < kGridTop || y >= kGridTop + kSide * kSwatchHeight) return -1;
    return (y - kGridTop) / kSwatchHeight * kSide + x / kSwatchWidth;
  }
  void DrawSwatch(int i);
  void Draw();
  void Select(int i);

  Workshop& w_;
  std::string name_;
  int selected_ = 0;
};

void PaletteViewer::DrawSwatch(int i) {
  const int16_t x = SwatchX(i), y = SwatchY(i);
  Screen::Bar(x, y, static_cast<int16_t>(x + kSwatchWidth - 1), static_cast<int16_t>(y + kSwatchHeight - 1),
              static_cast<uint8_t>(i), 1);
  if (w_.colours.Lent(i)) {
    // An entry lent to the interface shows the interface's colour: crossed out, so it is
    // not taken for the palette's own.
    const Shades s = Shades::Now();
    Screen::Line(x, y, static_cast<int16_t>(x + kSwatchWidth - 1), static_cast<int16_t>(y + kSwatchHeight - 1), s.black, 1);
    Screen::Line(x, static_cast<int16_t>(y + kSwatchHeight - 1), static_cast<int16_t>(x + kSwatchWidth - 1), y, s.black, 1);
  }
  // A white frame with a black one inside it, so that the mark shows on light and dark swatches
  // alike. It comes last, over the cross of a lent entry.
  if (i == selected_) {
    const Shades s = Shades::Now();
    Screen::Box(x, y, static_cast<int16_t>(x + kSwatchWidth - 1), static_cast<int16_t>(y + kSwatchHeight - 1), s.white,
                1);
    Screen::Box(static_cast<int16_t>(x + 1), static_cast<int16_t>(y + 1), static_cast<int16_t>(x + kSwatchWidth - 2),
                static_cast<int16_t>(y + kSwatchHeight - 2), s.black, 1);
  }
}

// Out-of-range entries are clamped: Down from entry 250 asks for 266 and gets 255. selected_
// changes before the redraw because DrawSwatch compares with it, and the old swatch is thus drawn
// without its mark.
void PaletteViewer::Select(int i) {
  const int old = selected_;
  selected_ = std::clamp(i, 0, 255);
  {
    CursorHidden hidden(w_.mouse());
    DrawSwatch(old);
    DrawSwatch(selected_);
  }
  const uint8_t* rgb = palette + selected_ * 3;
  w_.TitleBar(FitName(name_, 14) + "  #" + std::to_string(selected_) + "  " + std::to_string(rgb[0]) + " " +
              std::to_string(rgb[1]) + " " + std::to_string(rgb[2]));
}

void PaletteViewer::Draw() {
  const Shades s = Shades::Now();
  CursorHidden hidden(w_.mouse());
  Screen::Bar(0, 18, kScreenWidth - 1, 181, s.black, 1);
  for (int i = 0; i < 256; ++i) DrawSwatch(i);
  Select(selected_);
  w_.HelpLine(Johab("\x18\x19\x1b\x1a 마우스 고르기 (choose)  Esc 뒤로"));
}

std::string PaletteViewer::Run() {
  w_.colours.Release();
  if (Screen::LoadPalFile(name_.c_str(), 3, palette) != 0) return name_ + ": not a readable palette";
  w_.paletteName = name_;
  ColourUses everyEntry;
  // With equal counts no entry is the least used, so Fit() lends from entry 255 downwards, passing
  // over those that already serve the interface.
  everyEntry.fill(1);
  w_.FitInterface(everyEntry);
  Draw();
  w_.mouse().Show();
  // Hovering selects only when the pointer enters another swatch; otherwise a resting pointer
  // would take the selection back right after an arrow key had moved it.
  int hovered = -1;
  for (;;) {
    const uint8_t code = Workshop::TakeKey();
    if (code == kScanEsc) break;
    const int entry = EntryAt(msX, msY);
    if (entry >= 0 && entry != hovered) Select(entry);
    hovered = entry;
    if (const int step = ArrowStep(code, kSide)) Select(selected_ + step);
    pc::idle();
  }
  w_.mouse().Hide();
  return FitName(name_, 24) + ": 256 colours";
}

}  // namespace

std::string PaletteView(Workshop& w, const std::string& name) { return PaletteViewer(w, name).Run(); }

}  // namespace workshop
