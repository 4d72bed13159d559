// wormpit-workshop: a sprite and picture workshop in mode 13h, made of the library's own
// facilities: KOL sprites shown, edited and saved; PCX pictures shown with their palette,
// faded, greyed, cycled, remapped and saved; PAL palettes shown; files chosen in the file box.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "wormpit/hangul/hangul.h"
#include "wormpit/input/key.h"
#include "wormpit/input/mouse.h"
#include "wormpit/sprite/sprite.h"
#include "wormpit/video/pcx.h"
#include "wormpit/video/screen.h"

namespace workshop {

// The program-wide objects of the library, constructed in its fixed order once the machine
// runs, and destroyed in reverse however the program ends (the picture for --screenshot is
// taken first, before the modes are set back).
class Objects {
 public:
  Objects();
  ~Objects();
  Objects(const Objects&) = delete;
  Objects& operator=(const Objects&) = delete;

  std::optional<wormpit::Mouse> M;
  std::optional<wormpit::Hangul> Han;
  std::optional<wormpit::Key> key;
  std::optional<wormpit::Pcx256> Pcx;
  std::optional<wormpit::Screen> Scr;
  std::optional<wormpit::Sprite> Spr;

 private:
  void DestroyAll();
};

// A UTF-8 text in the Johab code the text output draws.
std::string Johab(const std::string& utf8);
// A host name (UTF-8) in Johab ("?" for what the font lacks), cut in its middle to `cells`
// character cells when it is longer, so its end stays in sight.
std::string FitName(const std::string& name, int cells);
// "Could not save NAME: REASON" to fit a line, the name cut first; the whole line goes to
// standard error as well. `error` is errno of the failed save.
std::string SaveFailure(const std::string& name, int error);
// A Johab text cut to its first `cells` character cells.
std::string FitText(const std::string& johab, int cells);

// The shades the workshop draws with, looked up in the colours loaded now.
struct Shades {
  uint8_t black, grey, white, yellow;
  static Shades Now();
};

// How many pixels of what is shown use each palette entry.
using ColourUses = std::array<uint32_t, 256>;
void CountUses(const uint8_t* pixels, size_t count, ColourUses& uses);

// Keeps the workshop's own interface legible whatever colours are loaded. The interface is
// drawn in black, dark grey, grey, white and yellow, looked up by nearest colour (the menu
// bars and the file box do so themselves). Where the colours in force have none close to one
// of them, an entry the picture or sprite uses least is lent to the interface: set to that
// colour in the colour registers only, so the palette table keeps what was loaded.
class InterfaceColours {
 public:
  // Fits the interface to the registers as they are now (holding the content's colours:
  // call Release first unless an effect has just written them all).
  void Fit(const ColourUses& uses);
  // Gives the lent entries their own colours back (those not written since), before anything
  // reads the registers as the content's colours (saving, effects that start from them).
  void Release();
  bool Lent(int entry) const { return lent_[static_cast<size_t>(entry)]; }
  int LentCount() const;
  // The pointer drawn in these colours (an outline of black around white), for the mouse.
  uint8_t* Cursor() { return cursor_.data(); }

 private:
  std::array<bool, 256> lent_{};
  std::array<uint8_t, 768> own_{};    // the lent entries' own colours
  std::array<uint8_t, 768> given_{};  // and the interface's colours they were given
  std::array<uint8_t, 256> cursor_{};
};

// Hides the mouse cursor for as long as it lives and shows it again if it was shown, so
// drawing never disturbs the pixels the cursor keeps under it.
class CursorHidden {
 public:
  explicit CursorHidden(wormpit::Mouse& mouse) : mouse_(mouse), shown_(wormpit::msShow != 0) { mouse_.Hide(); }
  ~CursorHidden() {
    if (shown_) mouse_.Show();
  }
  CursorHidden(const CursorHidden&) = delete;
  CursorHidden& operator=(const CursorHidden&) = delete;

 private:
  wormpit::Mouse& mouse_;
  bool shown_;
};

// What every view shares: the objects, the screen's bars and the keyboard.
class Workshop {
 public:
  explicit Workshop(Objects& objects) : o_(objects) {}
  // The mouse draws the built-in pointer again: this one's colours go with the workshop.
  ~Workshop() {
    if (wormpit::image == colours.Cursor()) wormpit::image = wormpit::cursorImage.data();
  }
  Workshop(const Workshop&) = delete;
  Workshop& operator=(const Workshop&) = delete;
  // The start screen until Esc; returns the exit status.
  int Run();

  Objects& objects() { return o_; }
  wormpit::Mouse& mouse() { return *o_.M; }
  wormpit::Hangul& han() { return *o_.Han; }

  // ---- drawing (the mouse cursor is hidden around each and left as it was) ----
  // The bar along the top with a Latin or Johab text.
  void TitleBar(const std::string& text);
  // The help line along the bottom.
  void HelpLine(const std::string& johab);
  // A Johab text at (x, y).
  void Text(const std::string& johab, int16_t x, int16_t y, uint8_t colour);

  // ---- input ----
  // The scan code of the latest new key press, once; 0 when none came.
  static uint8_t TakeKey();
  // Waits until the key is released.
  static void WaitRelease(uint8_t code);
  // Asks the mouse driver to count the wheel; then TakeWheel gives the steps turned since it
  // was last asked (positive towards the user), 0 with a driver that has no wheel.
  static void CountWheel();
  static int TakeWheel();

  // Asks for a file name in the text field, starting from `name`; false when cancelled or
  // left empty. The screen under the prompt is put back.
  bool AskName(const std::string& prompt, std::string& name);
  // Chooses a file in the file box; false when cancelled. `entered` is called when the box
  // has entered a directory.
  bool ChooseFile(const std::string& mask, std::string& name, const std::function<void()>& entered = {});

  // The interface colours fitted to what is shown: Release, then Fit to these uses, and the
  // pointer drawn in them.
  void FitInterface(const ColourUses& uses);
  InterfaceColours colours;
  // "Colours: " and what they came from, with the number of entries lent to the interface.
  std::string ColoursLine() const;
  // What the colours in force came from, for the status lines.
  std::string paletteName = "VGA default";

  // The page a grab takes its rectangle from: the last picture opened, if any.
  bool havePicture = false;
  std::vector<uint8_t> picture = std::vector<uint8_t>(wormpit::kPageSize, 0);
  int16_t pictureWidth = 0, pictureHeight = 0;

 private:
  void DrawStart(const std::string& status);
  // The current directory under the file box.
  void DrawPathLine();
  // Opens a file by its extension; the status to show afterwards.
  std::string Open(const std::string& name);

  Objects& o_;
};

// The step an arrow key makes through a grid `columns` wide; 0 for any other key.
int ArrowStep(uint8_t code, int columns);

// Esc over unsaved changes only warns; a second Esc in a row leaves.
class EscGuard {
 public:
  enum class Answer { Stay, Warn, Leave };
  Answer Check(uint8_t code, bool modified);
  static constexpr const char* kWarning = "Not saved: Esc again leaves, S saves";

 private:
  bool warned_ = false;
};

// Undo and redo over copies of what a view edits, and whether it differs from what was last
// saved (or opened): undoing back to that state leaves nothing unsaved.
template <typename State>
class History {
 public:
  static constexpr size_t kSteps = 64;

  // An edit has been made; `before` is the state it started from.
  void Record(State before) {
    undo_.push_back({std::move(before), current_});
    if (undo_.size() > kSteps) undo_.pop_front();
    redo_.clear();
    current_ = next_++;
  }
  // Steps back (or forward again) from `now`; false when there is no step to take.
  bool Undo(State& now) { return Step(undo_, redo_, now); }
  bool Redo(State& now) { return Step(redo_, undo_, now); }
  void Saved() { saved_ = current_; }
  bool Modified() const { return current_ != saved_; }

 private:
  struct Entry {
    State state;
    uint64_t id;
  };
  bool Step(std::deque<Entry>& from, std::deque<Entry>& to, State& now) {
    if (from.empty()) return false;
    to.push_back({std::move(now), current_});
    now = std::move(from.back().state);
    current_ = from.back().id;
    from.pop_back();
    return true;
  }
  std::deque<Entry> undo_, redo_;
  uint64_t current_ = 0, next_ = 1, saved_ = 0;
};

// Ctrl+Z and Ctrl+Y.
enum class HistoryKey { None, Undo, Redo };
HistoryKey HistoryKeyOf(uint8_t code);

// The views; each returns the status line for the start screen.
std::string SpriteView(Workshop& w, const std::string& name);
std::string PictureView(Workshop& w, const std::string& name);
std::string PaletteView(Workshop& w, const std::string& name);

}  // namespace workshop
