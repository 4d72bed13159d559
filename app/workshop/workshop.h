// wormpit-workshop: a sprite and picture workshop in mode 13h, made of the library's own
// facilities: KOL sprites shown, edited and saved; PCX pictures shown with their palette,
// faded, greyed, cycled, remapped and saved; PAL palettes shown; files chosen in the file box.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "wormpit/hangul/hangul.h"
#include "wormpit/input/key.h"
#include "wormpit/input/mouse.h"
#include "wormpit/sprite/sprite.h"
#include "wormpit/video/pcx.h"
#include "wormpit/video/screen.h"

using namespace wormpit;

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

  std::optional<Mouse> M;
  std::optional<Hangul> Han;
  std::optional<Key> key;
  std::optional<Pcx256> Pcx;
  std::optional<Screen> Scr;
  std::optional<Sprite> Spr;

 private:
  void DestroyAll();
};

// A UTF-8 text in the Johab code the text output draws.
std::string Johab(const std::string& utf8);
// A host name cut to `cells` character cells, in Johab ("?" for what the font lacks).
std::string FitName(const std::string& name, int cells);

// The shades the workshop draws with, looked up in the colours loaded now.
struct Shades {
  uint8_t black, grey, white, yellow;
  static Shades Now();
};

// Hides the mouse cursor for as long as it lives and shows it again if it was shown, so
// drawing never disturbs the pixels the cursor keeps under it.
class CursorHidden {
 public:
  explicit CursorHidden(Mouse& mouse) : mouse_(mouse), shown_(msShow != 0) { mouse_.Hide(); }
  ~CursorHidden() {
    if (shown_) mouse_.Show();
  }
  CursorHidden(const CursorHidden&) = delete;
  CursorHidden& operator=(const CursorHidden&) = delete;

 private:
  Mouse& mouse_;
  bool shown_;
};

// What every view shares: the objects, the screen's bars and the keyboard.
class Workshop {
 public:
  explicit Workshop(Objects& objects) : o_(objects) {}
  // The start screen until Esc; returns the exit status.
  int Run();

  Objects& objects() { return o_; }
  Mouse& mouse() { return *o_.M; }
  Hangul& han() { return *o_.Han; }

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

  // Asks for a file name in the text field, starting from `name`; false when cancelled or
  // left empty. The screen under the prompt is put back.
  bool AskName(const std::string& prompt, std::string& name);
  // Chooses a file in the file box; false when cancelled.
  bool ChooseFile(const std::string& mask, std::string& name);

  // The page a grab takes its rectangle from: the last picture opened, if any.
  bool havePicture = false;
  std::vector<uint8_t> picture = std::vector<uint8_t>(kPageSize, 0);
  int16_t pictureWidth = 0, pictureHeight = 0;

 private:
  void DrawStart(const std::string& status);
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

// The views; each returns the status line for the start screen.
std::string SpriteView(Workshop& w, const std::string& name);
std::string PictureView(Workshop& w, const std::string& name);
std::string PaletteView(Workshop& w, const std::string& name);

// Scan codes of the keys the workshop reads.
inline constexpr uint8_t kScanEsc = 1, kScanBackspace = 14, kScanEnter = 28, kScanA = 0x1E, kScanS = 0x1F,
                         kScanG = 0x22, kScanH = 0x23, kScanI = 0x17, kScanM = 0x32, kScanN = 0x31, kScanO = 0x18, kScanT = 0x14,
                         kScanF1 = 59, kScanF2 = 60, kScanF3 = 61, kScanF4 = 62, kScanHome = 71, kScanUp = 72,
                         kScanPageUp = 73, kScanLeft = 75, kScanRight = 77, kScanEnd = 79, kScanDown = 80,
                         kScanPageDown = 81, kScanDelete = 83;

}  // namespace workshop
