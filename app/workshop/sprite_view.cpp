// A KOL sprite on a grid of numbered cells: pick a frame with the mouse or the arrows, delete
// it, grab a rectangle of the screen (or of the last picture opened) as a new frame, save.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/workshop/workshop.h"
#include "wormpit/pc/pc.h"
#include "wormpit/ui/menubar.h"
#include "wormpit/video/screen.h"

using namespace wormpit;

namespace workshop {

namespace {

constexpr int kColumns = 8, kRows = 4, kPerPage = kColumns * kRows;
constexpr int16_t kCellWidth = 40, kCellHeight = 41, kGridTop = 18;
// A frame's image is at most 32,767 bytes.
constexpr int32_t kLargestFrame = 32767;

struct Rect {
  int16_t x1, y1, x2, y2;
  int32_t Pixels() const { return (std::abs(x2 - x1) + 1) * static_cast<int32_t>(std::abs(y2 - y1) + 1); }
};

class SpriteEditor {
 public:
  SpriteEditor(Workshop& w, const std::string& name) : w_(w), spr_(*w.objects().Spr), name_(name) {}
  std::string Run();

 private:
  int16_t CellX(int n) const { return static_cast<int16_t>(((n - first_) % kColumns) * kCellWidth); }
  int16_t CellY(int n) const { return static_cast<int16_t>(kGridTop + ((n - first_) / kColumns) * kCellHeight); }
  bool OnPage(int n) const { return n >= first_ && n < first_ + kPerPage; }

  void Draw();
  void DrawCell(int n);
  void ShowTitle();
  void Say(const std::string& text) { w_.TitleBar(text); }
  void Select(int n);
  int FrameAt(int16_t x, int16_t y) const;

  bool Grab(Rect& r, const uint8_t*& source);
  void DrawHint(bool atTop);
  void NewFrame(bool insert);
  void Delete();
  void MakeTransparent();
  void Save();
  void ShowHelp();

  Workshop& w_;
  Sprite& spr_;
  std::string name_;
  int selected_ = 0;
  int first_ = 0;
  bool modified_ = false;
  int helpPage_ = 0;
  // The page the last grab came from, when it was the screen itself.
  std::vector<uint8_t> screenCopy_;
};

void SpriteEditor::ShowTitle() {
  std::string title = FitName(name_, 16) + "  " + std::to_string(spr_.frameNum) + " frames";
  if (selected_ < spr_.frameNum) {
    const SprFrame& f = spr_.frame[static_cast<size_t>(selected_)];
    title += "  #" + std::to_string(selected_) + " " + std::to_string(f.xLen) + "x" + std::to_string(f.yLen);
  }
  if (modified_) title += " *";
  Say(title);
}

void SpriteEditor::DrawCell(int n) {
  const Shades s = Shades::Now();
  const int16_t x = CellX(n), y = CellY(n);
  Screen::Bar(x, y, static_cast<int16_t>(x + kCellWidth - 1), static_cast<int16_t>(y + kCellHeight - 1), s.black, 1);
  if (n < spr_.frameNum) {
    // The frame is drawn cut to its cell.
    Screen::SetClip(static_cast<int16_t>(x + 2), static_cast<int16_t>(y + 2), static_cast<int16_t>(x + kCellWidth - 3),
                    static_cast<int16_t>(y + 31));
    spr_.PutSprClip(static_cast<int16_t>(x + 2), static_cast<int16_t>(y + 2), static_cast<int16_t>(n), displayScr);
    Screen::SetClip(0, 0, kScreenWidth - 1, kScreenHeight - 1);
    w_.Text(std::to_string(n), static_cast<int16_t>(x + 3), static_cast<int16_t>(y + 32), s.yellow);
  }
  Screen::Box(x, y, static_cast<int16_t>(x + kCellWidth - 1), static_cast<int16_t>(y + kCellHeight - 1),
              n == selected_ ? s.white : s.grey, 1);
}

void SpriteEditor::Draw() {
  const Shades s = Shades::Now();
  CursorHidden hidden(w_.mouse());
  Screen::Bar(0, kGridTop, kScreenWidth - 1, 181, s.black, 1);
  for (int n = first_; n < first_ + kPerPage; ++n) DrawCell(n);
  ShowTitle();
  ShowHelp();
}

void SpriteEditor::ShowHelp() {
  w_.HelpLine(helpPage_ == 0 ? Johab("Del 지움  A 추가  I 삽입  S 저장  H \x10")
                             : Johab("T 투명  \x1b\x1a\x18\x19 고르기  Esc 뒤로  H \x10"));
}

void SpriteEditor::Select(int n) {
  n = std::clamp(n, 0, std::max(0, spr_.frameNum - 1));
  const int old = selected_;
  selected_ = n;
  if (!OnPage(n)) {
    first_ = n / kPerPage * kPerPage;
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

int SpriteEditor::FrameAt(int16_t x, int16_t y) const {
  if (y < kGridTop || y >= kGridTop + kRows * kCellHeight) return -1;
  const int n = first_ + (y - kGridTop) / kCellHeight * kColumns + x / kCellWidth;
  return n < spr_.frameNum ? n : -1;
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
  bool dragging = false, wasDown = msLeft != 0;
  Rect band{0, 0, 0, 0};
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
  if (grabbed && r.Pixels() > kLargestFrame) {
    outcome = "Too large: " + std::to_string(r.Pixels()) + " pixels, at most 32767";
  } else if (grabbed) {
    const int16_t at = static_cast<int16_t>(std::min<int>(selected_, spr_.frameNum));
    const int16_t result =
        insert ? spr_.InsFrame(r.x1, r.y1, r.x2, r.y2, at, source) : spr_.AddFrame(r.x1, r.y1, r.x2, r.y2, source);
    if (result == 0) {
      modified_ = true;
      selected_ = insert ? at : spr_.frameNum - 1;
      first_ = selected_ / kPerPage * kPerPage;
    } else {
      outcome = "The frame could not be added";
    }
  }
  Draw();
  if (!outcome.empty()) Say(outcome);
}

void SpriteEditor::Delete() {
  if (spr_.frameNum == 0) {
    Say("No frame to delete");
    return;
  }
  spr_.DelFrame(static_cast<int16_t>(selected_));
  modified_ = true;
  selected_ = std::min(selected_, std::max(0, spr_.frameNum - 1));
  first_ = std::min(first_, selected_ / kPerPage * kPerPage);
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
    CursorHidden hidden(w_.mouse());
    colour = displayScr[msY * kScreenWidth + msX];
  }
  SprFrame& f = spr_.frame[static_cast<size_t>(selected_)];
  Screen::ColorChange(colour, 0, f.image.get(), f.imageSize);
  modified_ = true;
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
    Say("Could not save " + FitName(name, 24));
    return;
  }
  name_ = name;
  modified_ = false;
  Say("Saved " + FitName(name, 24) + ", " + std::to_string(spr_.frameNum) + " frames");
}

std::string SpriteEditor::Run() {
  if (spr_.LoadSprFile(name_.c_str()) != 0) return name_ + ": not a readable KOL sprite";
  Draw();
  w_.mouse().Show();
  bool wasDown = msLeft != 0;
  EscGuard guard;
  for (;;) {
    const uint8_t code = Workshop::TakeKey();
    const bool down = msLeft != 0;
    if (down && !wasDown) {
      const int n = FrameAt(msX, msY);
      if (n >= 0) Select(n);
    }
    wasDown = down;
    const EscGuard::Answer answer = guard.Check(code, modified_);
    if (answer == EscGuard::Answer::Leave) break;
    if (answer == EscGuard::Answer::Warn) Say(EscGuard::kWarning);
    if (const int step = ArrowStep(code, kColumns)) Select(selected_ + step);
    switch (code) {
      case kScanPageUp:
        Select(selected_ - kPerPage);
        break;
      case kScanPageDown:
        Select(selected_ + kPerPage);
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
        helpPage_ = 1 - helpPage_;
        ShowHelp();
        break;
      default:
        break;
    }
    pc::idle();
  }
  w_.mouse().Hide();
  return FitName(name_, 24) + ": " + std::to_string(spr_.frameNum) + " frames" + (modified_ ? ", not saved" : "");
}

}  // namespace

std::string SpriteView(Workshop& w, const std::string& name) { return SpriteEditor(w, name).Run(); }

}  // namespace workshop
