/*
 * Holds what the file views share: the lifetime of the program-wide objects, the fitting of texts,
 * key helpers, the lending of palette entries to the interface, and the start screen. Run() shows
 * that screen, waits for a key, gets a name from ChooseFile() and passes it to Open(), which runs
 * the view for its extension and returns the next status line. FitInterface() has to follow a
 * change of the content's colours, and Shades taken before it are out of date afterwards, being
 * entry numbers.
 */
#include "app/workshop/workshop.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>
#include <memory>
#include <stdexcept>

#include "wormpit/hangul/johab.h"
#include "wormpit/pc/files.h"
#include "wormpit/pc/pc.h"
#include "wormpit/pc/scan_codes.h"
#include "wormpit/runtime/session.h"
#include "wormpit/ui/dirbox.h"
#include "wormpit/ui/menubar.h"

using namespace wormpit;
using namespace pc::scan_codes;

namespace workshop {

// ---- the program-wide objects -------------------------------------------------------------

Objects::Objects() {
  // ~Objects() does not run when this constructor throws, so whatever has been built by then is
  // taken down here before the exception goes on.
  try {
    M.emplace();
    Han.emplace();
    // The first Screen has set up the page pointers: the cursor and the text go to the display.
    mouseScr = displayScr;
    hangulScr = displayScr;
    key.emplace();
    Pcx.emplace();
    Scr.emplace(0x13);
    Spr.emplace();
  } catch (...) {
    DestroyAll();
    throw;
  }
}

Objects::~Objects() {
  pc::session().program_ending();
  DestroyAll();
}

// The reverse of the order of construction. It also runs after a constructor that stopped
// half-way, where reset() does nothing to a member not yet built; for the same reason M is tested
// before its cursor is hidden.
void Objects::DestroyAll() {
  if (M && msShow != 0) M->Hide();
  Spr.reset();
  Scr.reset();
  Pcx.reset();
  key.reset();
  Han.reset();
  M.reset();
}

// ---- texts ----------------------------------------------------------------------------------

std::string Johab(const std::string& utf8) {
  // Suits the program's own texts, as one that cannot be converted throws. File names go through
  // FitName(), which uses another conversion.
  std::string johab, error;
  if (!Utf8ToJohab(utf8, johab, error)) throw std::logic_error("workshop text: " + error);
  return johab;
}

std::string FitName(const std::string& name, int cells) { return JohabFitMiddle(Utf8ToJohabShown(name), cells); }

std::string SaveFailure(const std::string& name, int error) {
  static constexpr int kLine = 39;
  static constexpr int kShortestName = 8;
  const std::string reason = std::strerror(error);
  std::fprintf(stderr, "wormpit-workshop: could not save '%s': %s\n", name.c_str(), reason.c_str());
  // The 17 are "Could not save " and ": ". A reason of 11 characters leaves the name 11 cells; one
  // of 17 leaves 5, which is raised to 8, and the resulting line of up to 42 is cut to 39 by the
  // outer FitName().
  const int room = std::max(kShortestName, kLine - static_cast<int>(reason.size()) - 17);
  return FitName("Could not save " + FitName(name, room) + ": " + reason, kLine);
}

std::string FitText(const std::string& johab, int cells) { return JohabFit(johab, cells); }

int ArrowStep(uint8_t code, int columns) {
  switch (code) {
    case kScanLeft:
      return -1;
    case kScanRight:
      return 1;
    case kScanUp:
      return -columns;
    case kScanDown:
      return columns;
    default:
      return 0;
  }
}

HistoryKey HistoryKeyOf(uint8_t code) {
  if (CTRL == 0) return HistoryKey::None;
  if (code == kScanZ) return HistoryKey::Undo;
  if (code == kScanY) return HistoryKey::Redo;
  return HistoryKey::None;
}

// The first Esc on modified work warns and the second leaves. Code 0, which means no key, keeps
// the warning in force from pass to pass, while another key withdraws it: Esc, H, Esc warns twice.
EscGuard::Answer EscGuard::Check(uint8_t code, bool modified) {
  if (code != kScanEsc) {
    if (code != 0) warned_ = false;
    return Answer::Stay;
  }
  if (!modified || warned_) return Answer::Leave;
  warned_ = true;
  return Answer::Warn;
}

Shades Shades::Now() {
  return {Screen::ColorSearch(0, 0, 0), Screen::ColorSearch(40, 40, 40), Screen::ColorSearch(64, 64, 64),
          Screen::ColorSearch(64, 64, 0)};
}

// ---- the interface's colours ----------------------------------------------------------------

namespace {

struct Wanted {
  uint8_t r, g, b;
};
// Black, dark grey, grey, white and yellow: what MenuBar, the file box and Shades look for.
constexpr Wanted kInterface[] = {{0, 0, 0}, {20, 20, 20}, {40, 40, 40}, {63, 63, 63}, {63, 63, 0}};
constexpr int kBlack = 0, kWhite = 3;
// An entry this close (squared distance, each component within about 3 of 63) serves as it is.
constexpr int kCloseEnough = 27;

// Squared, so it can be held against kCloseEnough as it is: three components each off by 3 give 27
// and pass, a single one off by 6 gives 36 and does not.
int Distance(const uint8_t* rgb, const Wanted& w) {
  const int dr = rgb[0] - w.r, dg = rgb[1] - w.g, db = rgb[2] - w.b;
  return dr * dr + dg * dg + db * db;
}

}  // namespace

void CountUses(const uint8_t* pixels, size_t count, ColourUses& uses) {
  for (size_t i = 0; i < count; ++i) ++uses[pixels[i]];
}

// Puts back the content's colour in each lent register that still holds the colour lent to it.
// Clearing the marks at the end means that a second call changes nothing.
void InterfaceColours::Release() {
  std::array<uint8_t, 768> dac;
  Screen::GetPalette(dac.data(), 0, 256);
  for (int i = 0; i < 256; ++i) {
    // A register written since it was lent (a palette loaded, an effect) holds the content's
    // colour already.
    if (!lent_[static_cast<size_t>(i)] || !std::equal(dac.begin() + i * 3, dac.begin() + i * 3 + 3, given_.begin() + i * 3)) {
      continue;
    }
    const uint8_t* rgb = own_.data() + i * 3;
    Screen::SetRGB(static_cast<uint8_t>(i), rgb[0], rgb[1], rgb[2], 1);
  }
  lent_.fill(false);
}

int InterfaceColours::LentCount() const { return static_cast<int>(std::count(lent_.begin(), lent_.end(), true)); }

// Release() has to come first: the marks are dropped here, and with them the record of which
// registers still hold a lent colour.
void InterfaceColours::Fit(const ColourUses& uses) {
  lent_.fill(false);
  std::array<uint8_t, 768> dac;
  Screen::GetPalette(dac.data(), 0, 256);
  // Entries 1 to 255 only: colour 0 is transparent in the pointer and the frames.
  std::array<bool, 256> taken{};
  std::array<int, 5> entry{};
  // All five colours first look for an entry that is near enough, and only then are any lent.
  // Otherwise the entry that serves as white could be overwritten to make a black.
  for (size_t k = 0; k < std::size(kInterface); ++k) {
    int best = 1;
    for (int i = 2; i < 256; ++i) {
      if (Distance(dac.data() + i * 3, kInterface[k]) < Distance(dac.data() + best * 3, kInterface[k])) best = i;
    }
    entry[k] = Distance(dac.data() + best * 3, kInterface[k]) <= kCloseEnough ? best : -1;
    if (entry[k] > 0) taken[static_cast<size_t>(entry[k])] = true;
  }
  // The entries to lend: the least used first, the higher of equally used ones first.
  std::vector<int> order;
  for (int i = 1; i < 256; ++i) order.push_back(i);
  // With entries 5 and 200 unused and entry 7 used three times, the order is 200, 5, 7.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return uses[static_cast<size_t>(a)] != uses[static_cast<size_t>(b)] ? uses[static_cast<size_t>(a)] < uses[static_cast<size_t>(b)]
                                                                        : a > b;
  });
  // Moves forward only, as a taken entry is not freed again here. It cannot run off the end: there
  // are 255 candidates and at most 5 are taken.
  size_t next = 0;
  for (size_t k = 0; k < std::size(kInterface); ++k) {
    if (entry[k] > 0) continue;
    while (taken[static_cast<size_t>(order[next])]) ++next;
    const int i = order[next];
    taken[static_cast<size_t>(i)] = true;
    lent_[static_cast<size_t>(i)] = true;
    // The entry's own colour is kept before the register is overwritten, and given_ notes what
    // replaced it, which Release() later compares.
    std::copy_n(dac.data() + i * 3, 3, own_.data() + i * 3);
    given_[static_cast<size_t>(i) * 3] = kInterface[k].r;
    given_[static_cast<size_t>(i) * 3 + 1] = kInterface[k].g;
    given_[static_cast<size_t>(i) * 3 + 2] = kInterface[k].b;
    Screen::SetRGB(static_cast<uint8_t>(i), kInterface[k].r, kInterface[k].g, kInterface[k].b, 1);
    entry[k] = i;
  }
  // The built-in arrow's outline (colour 1) in black, its inside (255) in white.
  for (size_t p = 0; p < cursor_.size(); ++p) {
    const uint8_t c = cursorImage[p];
    cursor_[p] = c == 0 ? 0 : static_cast<uint8_t>(c == 1 ? entry[kBlack] : entry[kWhite]);
  }
}

void Workshop::FitInterface(const ColourUses& uses) {
  CursorHidden hidden(mouse());
  // Released first, so that Fit() judges and keeps the content's colours and not those lent last
  // time. The pointer is hidden meanwhile because its image is replaced below.
  colours.Release();
  colours.Fit(uses);
  if (image != nullptr) image = colours.Cursor();
}

// ---- drawing and input ----------------------------------------------------------------------

void Workshop::Text(const std::string& johab, int16_t x, int16_t y, uint8_t colour) {
  CursorHidden hidden(mouse());
  han().Out(johab.c_str(), x, y, static_cast<char>(colour), 0);
}

void Workshop::TitleBar(const std::string& text) {
  const Shades s = Shades::Now();
  CursorHidden hidden(mouse());
  MenuBar(0, 0, 319, 17, 1, 0, -1);
  Text(text, 4, 1, s.black);
}

void Workshop::HelpLine(const std::string& johab) {
  const Shades s = Shades::Now();
  CursorHidden hidden(mouse());
  MenuBar(0, 182, 319, 199, 1, 0, -1);
  Text(johab, 4, 183, s.black);
}

uint8_t Workshop::TakeKey() {
  // Reading and clearing are one step, so a key that arrives at that moment is not wiped out
  // unread.
  const uint8_t code = keyValue.exchange(0);
  return code;
}

void Workshop::CountWheel() {
  pc::MouseRegs regs;
  regs.ax = 0x11;
  pc::int33(regs);
}

int Workshop::TakeWheel() {
  pc::MouseRegs regs;
  regs.ax = 0x03;
  pc::int33(regs);
  return static_cast<int8_t>(regs.bx >> 8);
}

void Workshop::WaitRelease(uint8_t code) {
  while (scan[code] != 0) pc::idle();
}

// The name is left as it was when the entry is cancelled or the field is empty. The pointer stays
// hidden until the box is gone, so that its image does not get into the saved background.
bool Workshop::AskName(const std::string& prompt, std::string& name) {
  constexpr int16_t kLeft = 8, kTop = 78, kWidth = 304, kHeight = 44;
  constexpr int16_t kFieldX = 16, kFieldY = 102;
  // Up to 36 characters fit the field; the buffer holds the field's len + 2 bytes and more.
  constexpr int16_t kFieldLimit = 35;
  char buffer[128] = {};
  std::strncpy(buffer, name.c_str(), sizeof buffer - 1);

  CursorHidden hidden(mouse());
  std::vector<uint8_t> under(static_cast<size_t>(kWidth) * kHeight);
  Screen::GetImage(kLeft, kTop, kWidth, kHeight, under.data(), displayScr);
  const Shades s = Shades::Now();
  MenuBar(kLeft, kTop, kLeft + kWidth - 1, kTop + kHeight - 1, 1, 0, -1);
  Text(prompt, kLeft + 8, kTop + 4, s.black);
  Screen::Bar(kFieldX - 2, kFieldY - 2, kLeft + kWidth - 8, kFieldY + 11, s.black, 1);
  keyValue = 0;
  const int16_t result =
      han().In(buffer, kFieldLimit, kFieldX, kFieldY, static_cast<char>(s.white), static_cast<char>(s.black), 9, 0);
  // Waits until the key that closed the field is up, then drops it. Otherwise the view would take
  // the same Esc as its own and might leave.
  WaitRelease(result == 0 ? kScanEnter : kScanEsc);
  keyValue = 0;
  Screen::PutImage(kLeft, kTop, kWidth, kHeight, under.data(), displayScr);
  if (result != 0 || buffer[0] == 0) return false;
  name = buffer;
  return true;
}

namespace {
// The callback below captures nothing and finds its workshop here. It is set only while DirBox()
// runs.
Workshop* g_choosing = nullptr;  // the workshop whose file box is open
}  // namespace

bool Workshop::ChooseFile(const std::string& mask, std::string& name, const std::function<void()>& entered) {
  std::string chosen;
  // The box says nothing when Delete fails: the title bar says why.
  g_choosing = this;
  dirBoxDeleteFailed = [](const std::string& file, int error) {
    g_choosing->TitleBar(FitName("Delete " + file + ": " + std::strerror(error), 39));
  };
  const int16_t result = DirBox(mouse(), han(), chosen, 93, 50, mask, entered);
  dirBoxDeleteFailed = nullptr;
  g_choosing = nullptr;
  // The box returns with its key still held and the cursor shown.
  WaitRelease(kScanEnter);
  keyValue = 0;
  mouse().Hide();
  if (result != 0 || chosen.empty()) return false;
  name = chosen;
  return true;
}

// ---- the start screen -------------------------------------------------------------------------

void Workshop::DrawStart(const std::string& status) {
  mouse().Hide();
  FitInterface(ColourUses{});
  const Shades s = Shades::Now();
  Screen::Clear(displayScr, s.black);
  TitleBar("WORMPIT WORKSHOP  " + Johab("작업실"));
  MenuBar(48, 30, 271, 142, 1, 0, -1);
  struct Line {
    const char* key;
    const char* what;
  };
  const Line lines[] = {
      {"F1", "KOL 스프라이트"}, {"F2", "PCX 그림"}, {"F3", "PAL 팔레트"}, {"F4", "*.* 모든 파일"}, {"Esc", "끝내기"},
  };
  int16_t y = 38;
  for (const Line& line : lines) {
    Text(line.key, 64, y, s.white);
    Text(Johab(line.what), 104, y, s.black);
    y = static_cast<int16_t>(y + 20);
  }
  DrawPathLine();
  Text(FitText(status, 38), 4, 164, s.yellow);
  Text(FitText(ColoursLine(), 38), 4, 173, s.grey);
  HelpLine(Johab("F1 KOL  F2 PCX  F3 PAL  F4 모두  Esc 끝"));
}

std::string Workshop::ColoursLine() const {
  const int lent = colours.LentCount();
  return "Colours: " + FitName(paletteName, 20) + (lent > 0 ? " (" + std::to_string(lent) + " lent)" : "");
}

void Workshop::DrawPathLine() {
  const Shades s = Shades::Now();
  CursorHidden hidden(mouse());
  Screen::Bar(0, 150, kScreenWidth - 1, 163, s.black, 1);
  Text(FitName(pc::current_dir(), 38), 4, 150, s.grey);
}

std::string Workshop::Open(const std::string& name) {
  // The box lists FIFOs and devices too, but a view opens only a file.
  std::string error;
  if (!pc::check_input(name, error)) return error;
  const size_t dot = name.find_last_of('.');
  std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
  // PIC.PCX and pic.pcx open the same view, and in a.b.KOL the part after the last dot decides.
  // The characters are taken as unsigned because tolower() does not accept negative values other
  // than EOF.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == "kol") return SpriteView(*this, name);
  if (extension == "pcx") return PictureView(*this, name);
  if (extension == "pal") return PaletteView(*this, name);
  return name + ": not a KOL, PCX or PAL file";
}

// Ends only with Esc. Leaving the file box without a choice keeps the last status, and a key
// without a meaning here just draws the screen again.
int Workshop::Run() {
  std::string status = "Choose a file with F1 to F4";
  for (;;) {
    DrawStart(status);
    uint8_t code = 0;
    while ((code = TakeKey()) == 0) pc::idle();
    const char* mask = code == kScanF1   ? "*.KOL"
                       : code == kScanF2 ? "*.PCX"
                       : code == kScanF3 ? "*.PAL"
                       : code == kScanF4 ? "*.*"
                                         : nullptr;
    if (code == kScanEsc) return 0;
    if (mask == nullptr) continue;
    std::string name;
    if (ChooseFile(mask, name, [this] { DrawPathLine(); })) status = Open(name);
  }
}

}  // namespace workshop
