// A PCX picture shown with its palette: fades out and in, the turn to grey, colour cycling,
// remapping to another palette, counting its colours, saving. The picture stays as the page
// the sprite view grabs new frames from.
#include <algorithm>
#include <cerrno>
#include <array>
#include <string>
#include <vector>

#include "app/workshop/workshop.h"
#include "wormpit/pc/pc.h"
#include "wormpit/pc/scan_codes.h"
#include "wormpit/dos/timer.h"
#include "wormpit/video/screen.h"

using namespace wormpit;
using namespace pc::scan_codes;

namespace workshop {

namespace {

// Delay after each of the 64 steps of the timed effects.
constexpr int16_t kEffectSpeed = 8;
// Colour cycling leaves colour 0, the background, where it is.
constexpr int16_t kCycleFirst = 1, kCycleLast = 255;
constexpr int16_t kCycleDelay = 40;

// What an edit can change, kept for undo and redo.
struct PictureState {
  std::vector<uint8_t> pixels;
  std::array<uint8_t, 768> colours;
  std::string paletteName;
};

class PictureEditor {
 public:
  PictureEditor(Workshop& w, const std::string& name) : w_(w), name_(name) {}
  std::string Run();

 private:
  void Show();
  // A message on the help line, kept there when the picture is shown again.
  void Say(const std::string& johab) {
    said_ = johab;
    w_.HelpLine(johab);
  }
  void Cycle(uint8_t reverse);
  void Remap();
  void Count();
  void MakeTransparent();
  void Save();
  // The colours as they were before a fade, so that nothing is judged or saved in black.
  void UndoFade() {
    if (!faded_) return;
    Screen::SetPalette(palette, 0, 256);
    faded_ = false;
    Refit();
    Show();
  }
  // The interface fitted to the colours in the registers and the picture's use of them.
  void Refit() {
    ColourUses uses{};
    CountUses(w_.picture.data(), w_.picture.size(), uses);
    w_.FitInterface(uses);
  }
  // Runs an effect on the colours with the picture's own colours in every register, then
  // shows the picture and the help line in the colours fitted afterwards.
  template <typename Effect>
  void OnOwnColours(Effect effect) {
    w_.colours.Release();
    effect();
    Refit();
    Show();
  }

  PictureState Snapshot() const {
    PictureState state{w_.picture, {}, w_.paletteName};
    std::copy_n(palette, state.colours.size(), state.colours.begin());
    return state;
  }
  void Restore(PictureState state) {
    w_.picture = std::move(state.pixels);
    std::copy(state.colours.begin(), state.colours.end(), palette);
    w_.paletteName = state.paletteName;
    OnOwnColours([] { Screen::SetPalette(palette, 0, 256); });
  }
  void StepHistory(HistoryKey key);
  bool Modified() const { return history_.Modified(); }

  Workshop& w_;
  std::string name_;
  int helpPage_ = 0;  // 0 and 1 the two halves of the keys, 2 none
  std::string said_;  // the message on the help line, if one is there
  bool faded_ = false;
  History<PictureState> history_;
  bool cycling_ = false;  // a held arrow cycles the colours: one step of the history
};

void PictureEditor::Show() {
  CursorHidden hidden(w_.mouse());
  Screen::Copy(w_.picture.data(), displayScr);
  if (!said_.empty()) {
    w_.HelpLine(said_);
    return;
  }
  if (helpPage_ == 0) w_.HelpLine(Johab("O/I 명암  G 회색  \x1b\x1a 순환  T 투명  H \x10"));
  if (helpPage_ == 1) w_.HelpLine(Johab("M 맞춤  N 색수  S 저장  Esc 뒤로  H \x10"));
}

// One step of the cycle each pass while an arrow is held.
void PictureEditor::Cycle(uint8_t reverse) {
  UndoFade();
  OnOwnColours([reverse] { Screen::Rotate(kCycleFirst, kCycleLast, reverse); });
  Delay(kCycleDelay);
}

// Remaps the picture from the colours it is shown in to a palette chosen in the file box.
void PictureEditor::Remap() {
  UndoFade();
  PictureState before = Snapshot();
  std::array<uint8_t, 768> shown;
  OnOwnColours([&shown] { Screen::GetPalette(shown.data(), 0, 256); });
  std::string name;
  const bool chosen = w_.ChooseFile("*.PAL", name);
  w_.mouse().Show();
  if (!chosen) {
    Show();
    return;
  }
  w_.colours.Release();
  if (Screen::LoadPalFile(name.c_str(), 3, palette) != 0) {
    Refit();
    Show();
    Say(FitName(name, 24) + ": not a palette");
    return;
  }
  history_.Record(std::move(before));
  Screen::FitPal(shown.data(), w_.picture.data());
  w_.paletteName = name;
  Refit();
  Show();
  Say(FitName(name, 20) + Johab("에 맞춤 (remapped)"));
}

void PictureEditor::Count() {
  UndoFade();
  const int16_t right = static_cast<int16_t>(std::min<int>(w_.pictureWidth, kScreenWidth) - 1);
  const int16_t bottom = static_cast<int16_t>(std::min<int>(w_.pictureHeight, kScreenHeight) - 1);
  const int16_t colours = Screen::ColorCount(0, 0, right, bottom, w_.picture.data());
  Say(Johab("색 ") + std::to_string(colours) + Johab("개 (colours besides 0)"));
}

// The colour under the pointer becomes colour 0 all over the picture, so that frames grabbed
// from it are transparent there.
void PictureEditor::MakeTransparent() {
  UndoFade();
  const uint8_t colour = w_.picture[static_cast<size_t>(msY * kScreenWidth + msX)];
  const int16_t right = static_cast<int16_t>(std::min<int>(w_.pictureWidth, kScreenWidth) - 1);
  const int16_t bottom = static_cast<int16_t>(std::min<int>(w_.pictureHeight, kScreenHeight) - 1);
  history_.Record(Snapshot());
  Screen::ColorChange(colour, 0, 0, 0, right, bottom, w_.picture.data());
  Refit();
  Show();
  Say(Johab("색 ") + std::to_string(colour) + Johab(" 투명 (now colour 0)"));
}

void PictureEditor::Save() {
  UndoFade();
  std::string name = name_;
  if (!w_.AskName(Johab("저장할 이름 (save as):"), name)) return;
  if (name.find('.') == std::string::npos) name += ".PCX";
  const int16_t right = static_cast<int16_t>(std::min<int>(w_.pictureWidth, kScreenWidth) - 1);
  const int16_t bottom = static_cast<int16_t>(std::min<int>(w_.pictureHeight, kScreenHeight) - 1);
  // The file takes its palette from the registers: the picture's own colours in every one.
  int16_t result = 0;
  int error = 0;
  OnOwnColours([&] {
    result = w_.objects().Pcx->Save(name.c_str(), 0, 0, right, bottom, w_.picture.data());
    error = errno;
  });
  if (result != 0) {
    Say(SaveFailure(name, error));
    return;
  }
  name_ = name;
  history_.Saved();
  Say(Johab("저장함 ") + FitName(name, 28));
}

std::string PictureEditor::Run() {
  Pcx256& pcx = *w_.objects().Pcx;
  std::fill(w_.picture.begin(), w_.picture.end(), 0);
  w_.colours.Release();
  if (pcx.Load(name_.c_str(), w_.picture.data(), 3) != 0) {
    w_.havePicture = false;
    return name_ + ": not a readable PCX picture";
  }
  w_.havePicture = true;
  w_.paletteName = name_;
  Refit();
  w_.pictureWidth = static_cast<int16_t>(pcx.header.x2 - pcx.header.x1 + 1);
  w_.pictureHeight = static_cast<int16_t>(pcx.header.y2 - pcx.header.y1 + 1);
  Show();
  w_.mouse().Show();
  EscGuard guard;
  for (;;) {
    const uint8_t code = Workshop::TakeKey();
    const EscGuard::Answer answer = guard.Check(code, Modified());
    if (answer == EscGuard::Answer::Leave) break;
    if (answer == EscGuard::Answer::Warn) Say(EscGuard::kWarning);
    switch (code) {
      case kScanO:
        OnOwnColours([] { Screen::FadeOut(kEffectSpeed, palette); });
        faded_ = true;
        break;
      case kScanI:
        OnOwnColours([] { Screen::FadeIn(kEffectSpeed, palette); });
        faded_ = false;
        break;
      case kScanG:
        UndoFade();
        history_.Record(Snapshot());
        OnOwnColours([] { Screen::Gray(kEffectSpeed, 3); });
        break;
      case kScanM:
        Remap();
        break;
      case kScanN:
        Count();
        break;
      case kScanS:
        Save();
        break;
      case kScanT:
        MakeTransparent();
        break;
      case kScanH:
        helpPage_ = (helpPage_ + 1) % 3;
        said_.clear();
        Show();
        break;
      default:
        break;
    }
    if (const HistoryKey key = HistoryKeyOf(code); key != HistoryKey::None) StepHistory(key);
    const bool cycleHeld = scan[kScanRight] != 0 || scan[kScanLeft] != 0;
    if (cycleHeld && !cycling_) {
      UndoFade();
      history_.Record(Snapshot());
    }
    cycling_ = cycleHeld;
    if (scan[kScanRight] != 0) Cycle(0);
    if (scan[kScanLeft] != 0) Cycle(1);
    pc::idle();
  }
  UndoFade();
  w_.mouse().Hide();
  const std::string size = std::to_string(w_.pictureWidth) + "x" + std::to_string(w_.pictureHeight);
  return FitName(name_, 28) + ": " + size + (Modified() ? ", not saved" : "");
}

void PictureEditor::StepHistory(HistoryKey key) {
  UndoFade();
  PictureState state = Snapshot();
  const bool stepped = key == HistoryKey::Undo ? history_.Undo(state) : history_.Redo(state);
  if (!stepped) {
    Say(key == HistoryKey::Undo ? "Nothing to undo" : "Nothing to redo");
    return;
  }
  said_.clear();
  Restore(std::move(state));
}

}  // namespace

std::string PictureView(Workshop& w, const std::string& name) { return PictureEditor(w, name).Run(); }

}  // namespace workshop
