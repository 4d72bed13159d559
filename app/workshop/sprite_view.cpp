// A KOL sprite on a grid of numbered cells: pick a frame with the mouse or the arrows, delete
// it, grab a rectangle of the screen (or of the last picture opened) as a new frame, save.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/workshop/workshop.h"
#include "wormpit/pc/pc.h"
#include "wormpit/pc/scan_codes.h"
#include "wormpit/ui/menubar.h"
#include "wormpit/video/screen.h"

using namespace wormpit;
using namespace pc::scan_codes;

namespace workshop {

namespace {

// The grid at zoom 1 has 8 columns and 4 rows of cells 40 x 41; each zoom step halves the
// columns, then the rows, so the cells grow with the frames in them.
constexpr int kGridColumns = 8, kGridRows = 4;
constexpr int16_t kGridTop = 18, kGridHeight = 164;
constexpr int kZooms[] = {1, 2, 4, 8};
// A frame's image is at most 32,767 bytes.
constexpr int32_t kLargestFrame = 32767;
constexpr uint8_t kScanMinus = 0x0C, kScanEquals = 0x0D, kScanPadMinus = 0x4A, kScanPadPlus = 0x4E;

// Two corners, both included and in either order, since a drag may run up or left. From (19, 14)
// to (10, 10) Pixels() gives 10 * 5 = 50.
struct Rect {
  int16_t x1, y1, x2, y2;
  int32_t Pixels() const { return (std::abs(x2 - x1) + 1) * static_cast<int32_t>(std::abs(y2 - y1) + 1); }
};

// What an edit can change, kept for undo and redo.
struct SpriteState {
  struct Frame {
    int16_t imageSize, xLen, yLen;
    std::vector<uint8_t> pixels;
  };
  std::vector<Frame> frames;
  int16_t frameCount;
  int32_t allFrameSize;
  int selected;
};

// Works directly on the workshop's Sprite object: the frames edited are those in spr_, while the
// members here keep the name, the view and the history. After a change to the frames Refit() has
// to come before Draw(), because fitting may move the interface's shades to other entries.
class SpriteEditor {
 public:
  SpriteEditor(Workshop& w, const std::string& name) : w_(w), spr_(*w.objects().Spr), name_(name) {}
  std::string Run();

 private:
  int Zoom() const { return kZooms[zoomStep_]; }
  int Columns() const { return std::max(1, kGridColumns / Zoom()); }
  // Zoom 1, 2, 4 and 8 give 8 x 4, 4 x 2, 2 x 1 and 1 x 1 cells; in the last case 4 * 1 / 8 = 0 is
  // raised to 1. The cells are then 40 x 41, 80 x 82, 160 x 164 and 320 x 164 pixels.
  int Rows() const { return std::max(1, kGridRows * Columns() / kGridColumns); }
  int PerPage() const { return Columns() * Rows(); }
  int16_t CellWidth() const { return static_cast<int16_t>(kScreenWidth / Columns()); }
  int16_t CellHeight() const { return static_cast<int16_t>(kGridHeight / Rows()); }
  int16_t CellX(int n) const { return static_cast<int16_t>(((n - first_) % Columns()) * CellWidth()); }
  int16_t CellY(int n) const { return static_cast<int16_t>(kGridTop + ((n - first_) / Columns()) * CellHeight()); }
  bool OnPage(int n) const { return n >= first_ && n < first_ + PerPage(); }
  bool Modified() const { return history_.Modified(); }

  void Draw();
  // The interface fitted to the colours in force and the frames' use of them.
  void Refit();
  void DrawCell(int n);
  void DrawFrame(int n, int16_t x, int16_t y, int16_t right, int16_t bottom);
  void ShowTitle();
  void Say(const std::string& text) { w_.TitleBar(text); }
  void Select(int n);
  int FrameAt(int16_t x, int16_t y) const;
  void ZoomBy(int steps);
  void Scroll(int dx, int dy);

  bool Grab(Rect& r, const uint8_t*& source);
  void DrawHint(bool atTop);
  void NewFrame(bool insert);
  void Delete();
  void MakeTransparent();
  void Save();
  void ShowHelp();

  SpriteState Snapshot() const;
  void Restore(SpriteState state);
  void StepHistory(HistoryKey key);
  // Records the state an edit started from, once it has taken place.
  void Edited(SpriteState before);

  Workshop& w_;
  Sprite& spr_;
  std::string name_;
  int selected_ = 0;
  // The first frame on the page, kept a multiple of PerPage(). Code that changes the page size, or
  // moves the selection off the page, has to work it out again.
  int first_ = 0;
  int helpPage_ = 0;
  int zoomStep_ = 0;
  // The picked frame's pixel at the top-left corner of its cell, when it is larger than it.
  int scrollX_ = 0, scrollY_ = 0;
  History<SpriteState> history_;
  // The page the last grab came from, when it was the screen itself.
  std::vector<uint8_t> screenCopy_;
};

void SpriteEditor::ShowTitle() {
  std::string title = FitName(name_, 16) + "  " + std::to_string(spr_.frameNum) + " frames";
  if (selected_ < spr_.frameNum) {
    const SprFrame& f = spr_.frame[static_cast<size_t>(selected_)];
    title += "  #" + std::to_string(selected_) + " " + std::to_string(f.xLen) + "x" + std::to_string(f.yLen);
  }
  if (Modified()) title += " *";
  Say(title);
  // The second line of the bar: the colours the frames are shown in, and the zoom.
  const std::string zoom = "  " + std::to_string(Zoom()) + "x";
  // Written after Say(), whose title bar would cover it. The colours line is cut to what the zoom
  // leaves of 38 cells: "  2x" takes 4, so 34 remain.
  w_.Text(FitText(w_.ColoursLine(), 38 - static_cast<int>(zoom.size())) + zoom, 4, 9, Shades::Now().black);
}

void SpriteEditor::Refit() {
  ColourUses uses{};
  for (const SprFrame& f : spr_.frame) {
    if (f.image) CountUses(f.image.get(), static_cast<size_t>(f.imageSize), uses);
  }
  w_.FitInterface(uses);
}

// Frame n enlarged by the zoom into the rectangle from (x, y) to (right, bottom), colour 0
// transparent; the picked frame from its scroll position.
void SpriteEditor::DrawFrame(int n, int16_t x, int16_t y, int16_t right, int16_t bottom) {
  const SprFrame& f = spr_.frame[static_cast<size_t>(n)];
  if (!f.image) return;
  const int zoom = Zoom();
  const int fromX = n == selected_ ? scrollX_ : 0, fromY = n == selected_ ? scrollY_ : 0;
  // Both sizes are in screen pixels: the smaller of the room in the cell and the enlarged rest of
  // the frame after the scroll. Zero or less draws nothing.
  const int width = std::min<int>(right - x + 1, (f.xLen - fromX) * zoom);
  const int height = std::min<int>(bottom - y + 1, (f.yLen - fromY) * zoom);
  for (int dy = 0; dy < height; ++dy) {
    // Dividing by the zoom repeats each source row, and further down each source pixel, zoom
    // times: at zoom 4 the screen rows 0 to 3 all read row fromY.
    const uint8_t* row = f.image.get() + static_cast<size_t>(fromY + dy / zoom) * static_cast<size_t>(f.xLen);
    uint8_t* out = displayScr + (y + dy) * kScreenWidth + x;
    for (int dx = 0; dx < width; ++dx) {
      const uint8_t c = row[fromX + dx / zoom];
      if (c != keyColor) out[dx] = c;
    }
  }
}

// A cell past the last frame is black with just an outline. In an empty sprite cell 0 still gets
// the white outline, because selected_ is 0 there.
void SpriteEditor::DrawCell(int n) {
  const Shades s = Shades::Now();
  const int16_t x = CellX(n), y = CellY(n), w = CellWidth(), h = CellHeight();
  const int16_t right = static_cast<int16_t>(x + w - 1), bottom = static_cast<int16_t>(y + h - 1);
  Screen::Bar(x, y, right, bottom, s.black, 1);
  if (n < spr_.frameNum) {
    // The frame cut to its cell, above a line with its number and, where it fits, its size.
    const int16_t labelY = static_cast<int16_t>(bottom - 8);
    DrawFrame(n, static_cast<int16_t>(x + 2), static_cast<int16_t>(y + 2), static_cast<int16_t>(right - 2),
              static_cast<int16_t>(labelY - 1));
    const SprFrame& f = spr_.frame[static_cast<size_t>(n)];
    std::string label = std::to_string(n) + " " + std::to_string(f.xLen) + "x" + std::to_string(f.yLen);
    // A character is 8 pixels wide, so at zoom 1 the 36 usable pixels hold 4 characters and "3
    // 24x20", with its 7, shrinks to "3"; at zoom 2 there are 76 pixels and it fits whole.
    if (static_cast<int>(label.size()) * 8 > w - 4) label = std::to_string(n);
    w_.Text(label, static_cast<int16_t>(x + 3), labelY, s.yellow);
  }
  Screen::Box(x, y, right, bottom, n == selected_ ? s.white : s.grey, 1);
}

void SpriteEditor::Draw() {
  const Shades s = Shades::Now();
  CursorHidden hidden(w_.mouse());
  Screen::Bar(0, kGridTop, kScreenWidth - 1, 181, s.black, 1);
  for (int n = first_; n < first_ + PerPage(); ++n) DrawCell(n);
  ShowTitle();
  ShowHelp();
}

void SpriteEditor::ShowHelp() {
  static const char* const kPages[] = {
      "Del 지움  A 추가  I 삽입  S 저장  H \x10",
      "T 투명  \x1b\x1a\x18\x19 고르기  Esc 뒤로  H \x10",
      "+- 확대  Shift\x1b\x1a\x18\x19 이동  ^Z^Y 취소 H \x10",
  };
  w_.HelpLine(Johab(kPages[helpPage_]));
}

// Any number may be passed: it is clamped to the frames there are, or to 0 in an empty sprite.
// While the frame is on the page only the old and the new cell are redrawn; otherwise the page
// that holds it is shown, which for frame 70 with 32 cells a page starts at 64.
void SpriteEditor::Select(int n) {
  n = std::clamp(n, 0, std::max(0, spr_.frameNum - 1));
  const int old = selected_;
  selected_ = n;
  if (old != n) scrollX_ = scrollY_ = 0;
  if (!OnPage(n)) {
    first_ = n / PerPage() * PerPage();
    Draw();
    return;
  }
  {
    CursorHidden hidden(w_.mouse());
    if (OnPage(old)) DrawCell(old);
    DrawCell(n);
  }
  ShowTitle();
}

// Gives -1 off the grid and on cells past the last frame, so a click there changes nothing. At
// zoom 1 with first_ at 32, the point (100, 70) is in row 52 / 41 = 1 and column 100 / 40 = 2,
// which is frame 32 + 8 + 2 = 42.
int SpriteEditor::FrameAt(int16_t x, int16_t y) const {
  if (y < kGridTop || y >= kGridTop + Rows() * CellHeight()) return -1;
  const int n = first_ + (y - kGridTop) / CellHeight() * Columns() + x / CellWidth();
  return n < spr_.frameNum ? n : -1;
}

void SpriteEditor::ZoomBy(int steps) {
  const int step = std::clamp(zoomStep_ + steps, 0, static_cast<int>(std::size(kZooms)) - 1);
  if (step == zoomStep_) return;
  zoomStep_ = step;
  scrollX_ = scrollY_ = 0;
  // The page size has changed, so the page is found anew: frame 13 is on the first page of 32
  // cells, but at zoom 2 on the page that starts at 8.
  first_ = selected_ / PerPage() * PerPage();
  Draw();
}

// Moves the picked frame's view by a quarter of its cell, within the frame.
void SpriteEditor::Scroll(int dx, int dy) {
  if (selected_ >= spr_.frameNum) return;
  const SprFrame& f = spr_.frame[static_cast<size_t>(selected_)];
  // The same margins that DrawCell leaves: 4 pixels across, and 11 down for the border and the
  // label. At zoom 1 the view is 36 x 30 frame pixels, and a step is 9 of them sideways or 7 up
  // and down.
  const int viewWidth = (CellWidth() - 4) / Zoom(), viewHeight = (CellHeight() - 11) / Zoom();
  // A frame 100 pixels wide in a view of 36 stops at 64, with its right edge in sight. One that
  // fits has 0 as its upper limit and does not move.
  const int x = std::clamp(scrollX_ + dx * std::max(1, viewWidth / 4), 0, std::max(0, f.xLen - viewWidth));
  const int y = std::clamp(scrollY_ + dy * std::max(1, viewHeight / 4), 0, std::max(0, f.yLen - viewHeight));
  if (x == scrollX_ && y == scrollY_) return;
  scrollX_ = x;
  scrollY_ = y;
  CursorHidden hidden(w_.mouse());
  DrawCell(selected_);
}

// The images are copied byte by byte, since later edits change the pixels in place and would
// otherwise alter the recorded state too.
SpriteState SpriteEditor::Snapshot() const {
  SpriteState state{{}, spr_.frameCount, spr_.allFrameSize, selected_};
  for (const SprFrame& f : spr_.frame) {
    const uint8_t* image = f.image.get();
    state.frames.push_back({f.imageSize, f.xLen, f.yLen,
                            image ? std::vector<uint8_t>(image, image + f.imageSize) : std::vector<uint8_t>()});
  }
  return state;
}

// Rebuilds the frames with image buffers of their own and takes frameNum from the number rebuilt,
// so that the two agree. Page, scroll and selection are set to suit the restored frames, but the
// caller still has to call Refit() and Draw().
void SpriteEditor::Restore(SpriteState state) {
  spr_.frame.clear();
  for (SpriteState::Frame& f : state.frames) {
    SprFrame record;
    record.imageSize = f.imageSize;
    record.xLen = f.xLen;
    record.yLen = f.yLen;
    if (!f.pixels.empty()) {
      record.image = std::make_unique<uint8_t[]>(f.pixels.size());
      std::copy(f.pixels.begin(), f.pixels.end(), record.image.get());
    }
    spr_.frame.push_back(std::move(record));
  }
  spr_.frameNum = static_cast<int16_t>(spr_.frame.size());
  spr_.frameCount = state.frameCount;
  spr_.allFrameSize = state.allFrameSize;
  selected_ = std::clamp(state.selected, 0, std::max(0, spr_.frameNum - 1));
  first_ = selected_ / PerPage() * PerPage();
  scrollX_ = scrollY_ = 0;
}

void SpriteEditor::Edited(SpriteState before) {
  history_.Record(std::move(before));
  Refit();
}

void SpriteEditor::StepHistory(HistoryKey key) {
  SpriteState state = Snapshot();
  const bool stepped = key == HistoryKey::Undo ? history_.Undo(state) : history_.Redo(state);
  if (!stepped) {
    Say(key == HistoryKey::Undo ? "Nothing to undo" : "Nothing to redo");
    return;
  }
  Restore(std::move(state));
  Refit();
  Draw();
}

void SpriteEditor::DrawHint(bool atTop) {
  const Shades s = Shades::Now();
  const int16_t top = atTop ? 0 : 182;
  MenuBar(0, top, 319, static_cast<int16_t>(top + 17), 1, 0, -1);
  w_.Text(Johab("마우스로 끌어 고르기 (drag)  Esc 취소"), 4, static_cast<int16_t>(top + 1), s.black);
}

// Shows the page to grab from and lets the user drag a rectangle on it with the left button.
// The hint bar keeps out of the pointer's way: at the bottom, or at the top while the pointer
// is low on the screen. False when Esc cancelled.
bool SpriteEditor::Grab(Rect& r, const uint8_t*& source) {
  if (w_.havePicture) {
    source = w_.picture.data();
  } else {
    CursorHidden hidden(w_.mouse());
    // The copy is a member, so source stays valid for NewFrame() after this method returns. The
    // pointer is hidden meanwhile, or its image would be grabbed with the screen.
    screenCopy_.assign(displayScr, displayScr + kPageSize);
    source = screenCopy_.data();
  }
  const Shades s = Shades::Now();
  const auto showPage = [&](bool hintAtTop) {
    CursorHidden hidden(w_.mouse());
    Screen::Copy(source, displayScr);
    DrawHint(hintAtTop);
  };
  bool hintAtTop = msY > 150;
  showPage(hintAtTop);
  // A button already down on entry does not start a drag; it has to be released and pressed again.
  bool dragging = false, wasDown = msLeft != 0;
  Rect band{0, 0, 0, 0};
  // Drawn twice at the same corners the band cancels itself out. It therefore has to be erased
  // before its corners change, and before either way out of the loop while dragging.
  const auto xorBand = [&] {
    CursorHidden hidden(w_.mouse());
    Screen::Box(band.x1, band.y1, band.x2, band.y2, s.white, 0);
  };
  for (;;) {
    if (Workshop::TakeKey() == kScanEsc) {
      if (dragging) xorBand();
      return false;
    }
    const bool down = msLeft != 0;
    const int16_t x = msX, y = msY;
    if (down && !wasDown) {
      dragging = true;
      band = {x, y, x, y};
      xorBand();
    } else if (dragging && (x != band.x2 || y != band.y2)) {
      xorBand();
      band.x2 = x;
      band.y2 = y;
      xorBand();
    }
    if (dragging && !down) {
      xorBand();
      r = band;
      return true;
    }
    // Not during a drag: a fresh page would wipe the band, and the next xorBand() would then draw
    // it instead of erasing it.
    if (!dragging && (msY > 150) != hintAtTop) {
      hintAtTop = !hintAtTop;
      showPage(hintAtTop);
    }
    wasDown = down;
    pc::idle();
  }
}

void SpriteEditor::NewFrame(bool insert) {
  Rect r{};
  const uint8_t* source = nullptr;
  const bool grabbed = Grab(r, source);
  std::string outcome;
  SpriteState before = Snapshot();
  // Checked before the sprite is touched: 320 x 103 is 32,960 pixels and refused, 320 x 102 is
  // 32,640 and goes on.
  if (grabbed && r.Pixels() > kLargestFrame) {
    outcome = "Too large: " + std::to_string(r.Pixels()) + " pixels, at most 32767";
  } else if (grabbed) {
    const int16_t at = static_cast<int16_t>(std::min<int>(selected_, spr_.frameNum));
    const int16_t result =
        insert ? spr_.InsFrame(r.x1, r.y1, r.x2, r.y2, at, source) : spr_.AddFrame(r.x1, r.y1, r.x2, r.y2, source);
    if (result == 0) {
      // Recorded only once the frame is in, so a failed or cancelled grab leaves no empty step in
      // the history.
      Edited(std::move(before));
      selected_ = insert ? at : spr_.frameNum - 1;
      first_ = selected_ / PerPage() * PerPage();
    } else {
      outcome = "The frame could not be added";
    }
  }
  Draw();
  // Has to follow Draw(), which writes the usual title over any message.
  if (!outcome.empty()) Say(outcome);
}

void SpriteEditor::Delete() {
  if (spr_.frameNum == 0) {
    Say("No frame to delete");
    return;
  }
  SpriteState before = Snapshot();
  spr_.DelFrame(static_cast<int16_t>(selected_));
  Edited(std::move(before));
  // Deleting the last of five frames moves the selection from #4 to #3; otherwise the number
  // stays. The page goes back only when the selection now lies before it.
  selected_ = std::min(selected_, std::max(0, spr_.frameNum - 1));
  first_ = std::min(first_, selected_ / PerPage() * PerPage());
  Draw();
}

// The colour under the pointer becomes the transparent colour 0 throughout the frame picked.
void SpriteEditor::MakeTransparent() {
  if (spr_.frameNum == 0) {
    Say("No frame to change");
    return;
  }
  uint8_t colour;
  {
    // The pointer is drawn into the same page, so without this the pixel read could be its own.
    CursorHidden hidden(w_.mouse());
    colour = displayScr[msY * kScreenWidth + msX];
  }
  SpriteState before = Snapshot();
  SprFrame& f = spr_.frame[static_cast<size_t>(selected_)];
  Screen::ColorChange(colour, 0, f.image.get(), f.imageSize);
  Edited(std::move(before));
  Draw();
  Say("Colour " + std::to_string(colour) + " of #" + std::to_string(selected_) + " made transparent");
}

void SpriteEditor::Save() {
  std::string name = name_;
  if (!w_.AskName(Johab("저장할 이름 (save as):"), name)) {
    ShowTitle();
    return;
  }
  if (name.find('.') == std::string::npos) name += ".KOL";
  if (spr_.SaveSprFile(name.c_str()) != 0) {
    Say(SaveFailure(name, errno));
    return;
  }
  // The name and the saved mark change only after a successful write. After a failure the next
  // save offers the old name again, and Esc still warns about unsaved work.
  name_ = name;
  history_.Saved();
  Say("Saved " + FitName(name, 24) + ", " + std::to_string(spr_.frameNum) + " frames");
}

std::string SpriteEditor::Run() {
  if (spr_.LoadSprFile(name_.c_str()) != 0) return name_ + ": not a readable KOL sprite";
  Refit();
  Draw();
  w_.mouse().Show();
  bool wasDown = msLeft != 0;
  EscGuard guard;
  Workshop::CountWheel();
  for (;;) {
    const uint8_t code = Workshop::TakeKey();
    // The wheel zooms: towards the user out, away in.
    if (const int wheel = Workshop::TakeWheel(); wheel != 0) ZoomBy(wheel < 0 ? 1 : -1);
    const bool down = msLeft != 0;
    if (down && !wasDown) {
      const int n = FrameAt(msX, msY);
      if (n >= 0) Select(n);
    }
    wasDown = down;
    const EscGuard::Answer answer = guard.Check(code, Modified());
    if (answer == EscGuard::Answer::Leave) break;
    if (answer == EscGuard::Answer::Warn) Say(EscGuard::kWarning);
    if (const HistoryKey key = HistoryKeyOf(code); key != HistoryKey::None) {
      StepHistory(key);
    } else if (SHIFT != 0 && ArrowStep(code, 1) != 0) {
      // Asking with 2 columns tells the directions apart: -1 and 1 are sideways, -2 and 2 up and
      // down. Columns() would not do, since it is 1 at the highest zoom and makes Right and Down
      // alike.
      const int step = ArrowStep(code, 2);
      Scroll(step == -1 || step == 1 ? step : 0, step == -2 || step == 2 ? step / 2 : 0);
    } else if (const int step = ArrowStep(code, Columns())) {
      Select(selected_ + step);
    }
    switch (code) {
      case kScanPageUp:
        Select(selected_ - PerPage());
        break;
      case kScanPageDown:
        Select(selected_ + PerPage());
        break;
      case kScanEquals:
      case kScanPadPlus:
        ZoomBy(1);
        break;
      case kScanMinus:
      case kScanPadMinus:
        ZoomBy(-1);
        break;
      case kScanHome:
        Select(0);
        break;
      case kScanEnd:
        Select(spr_.frameNum - 1);
        break;
      case kScanDelete:
        Delete();
        break;
      case kScanA:
        NewFrame(false);
        break;
      case kScanI:
        NewFrame(true);
        break;
      case kScanS:
        Save();
        break;
      case kScanT:
        MakeTransparent();
        break;
      case kScanH:
        helpPage_ = (helpPage_ + 1) % 3;
        ShowHelp();
        break;
      default:
        break;
    }
    pc::idle();
  }
  w_.mouse().Hide();
  return FitName(name_, 24) + ": " + std::to_string(spr_.frameNum) + " frames" + (Modified() ? ", not saved" : "");
}

}  // namespace

std::string SpriteView(Workshop& w, const std::string& name) { return SpriteEditor(w, name).Run(); }

}  // namespace workshop
