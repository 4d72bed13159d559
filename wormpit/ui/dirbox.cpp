/*
 * Shows a pop-up list of the current directory, eight rows with a scroll column, and lets the
 * player pick a file by mouse or keys. DirBox builds a Box whose Run saves the picture underneath,
 * fills the list through MakeList, and then loops: pointer first, then cancelling, then keys, then
 * the thumb. List and position live in globals, so they outlast the box and a later call with the
 * same mask reopens there. Entering a directory refills the list and keeps the loop going;
 * choosing a file or cancelling puts the saved picture back and ends it.
 */
#include "wormpit/ui/dirbox.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <new>

#include "wormpit/hangul/hangul.h"
#include "wormpit/hangul/johab.h"
#include "wormpit/input/key.h"
#include "wormpit/input/mouse.h"
#include "wormpit/pc/files.h"
#include "wormpit/pc/pc.h"
#include "wormpit/pc/scan_codes.h"
#include "wormpit/ui/menubar.h"
#include "wormpit/dos/timer.h"
#include "wormpit/video/screen.h"

namespace wormpit {

// A directory is stored as '<' plus its name, a file as its bare name. The box shows entries from
// index 1 on, so whatever lies in slot 0 stays out of sight.
std::vector<std::string> dir;
// One past the index of the last entry, so the last one that can be highlighted is numFile - 1.
int16_t numFile = 0;
// Null means that a failed delete passes without a word.
void (*dirBoxDeleteFailed)(const std::string& name, int error) = nullptr;
// Index in dir of the entry on the top row; crntNum is the index of the highlighted one, and the
// two differ by 0 to 7 while the highlight is in view.
int16_t startNum = 1;
int16_t crntNum = 1;

namespace {

// The mask of the previous call: the same mask again opens where that call closed.
std::string oldMask;

constexpr int kRows = 8;
constexpr int kSpareEntries = 10;
// One byte per pixel; the box itself covers 134 by 91, so the saved block contains it whole.
constexpr int16_t kSaveWidth = 140, kSaveHeight = 100;
// A row holds 12 Latin cells of 8 pixels between its text start and the highlight's end.
constexpr int kRowCells = 12;

using namespace pc::scan_codes;

bool Held(uint8_t code) { return scan[code].load(std::memory_order_relaxed) != 0; }

// The PC speaker on timer channel 2 for 10 ms, then a pause of 200 ms.
void Click(uint32_t hertz) {
  // For 3000 Hz this gives 397 (0x18D), sent to the timer as 0x8D and then 0x01.
  const uint32_t divisor = 1193182 / hertz;
  pc::outp(0x43, 0xB6);
  pc::outp(0x42, static_cast<uint8_t>(divisor & 0xFF));
  pc::outp(0x42, static_cast<uint8_t>(divisor >> 8));
  // The two low bits open the timer's gate and connect the speaker; the other bits of the port are
  // kept as read.
  pc::outp(0x61, static_cast<uint8_t>(pc::inp(0x61) | 0x03));
  Delay(10);
  pc::outp(0x61, static_cast<uint8_t>(pc::inp(0x61) & ~0x03));
  Delay(200);
}

// What a row shows for an entry: a directory in angle brackets, a long name cut in its
// middle so that its end (a file's extension) stays in sight.
std::string RowText(const std::string& entry) {
  if (!entry.empty() && entry[0] == '<') {
    // Appended piece by piece: GCC 12 at -O3 warns of an overlap in "<" + text + ">".
    std::string row = "<";
    // Two of the twelve cells are held back for the brackets.
    row += JohabFitMiddle(Utf8ToJohabShown(entry.substr(1)), kRowCells - 2);
    row += '>';
    return row;
  }
  return JohabFitMiddle(Utf8ToJohabShown(entry), kRowCells);
}

// An index outside the list yields an empty string. The reference points into dir, so a refill by
// MakeList ends its life; callers that go on to refill the list take a copy.
const std::string& Entry(int index) {
  static const std::string empty;
  return index >= 0 && index < static_cast<int>(dir.size()) ? dir[index] : empty;
}

bool IsDirectory(const std::string& entry) { return !entry.empty() && entry[0] == '<'; }

// Lives for one DirBox call, which is why it can hold the mouse, the text output and the callback
// by reference. Its drawing helpers don't touch the pointer: their callers hide it before drawing
// and show it afterwards.
class Box {
 public:
  Box(Mouse& mouse, Hangul& han, int16_t x, int16_t y, const std::string& mask, const std::function<void()>& entered)
      : mouse_(mouse), han_(han), x_(x), y_(y), mask_(mask), entered_(entered) {
    grey_ = Screen::ColorSearch(40, 40, 40);
    yellow_ = Screen::ColorSearch(64, 64, 0);
    white_ = Screen::ColorSearch(64, 64, 64);
    black_ = Screen::ColorSearch(0, 0, 0);
  }

  int16_t Run(std::string& file);

 private:
  int Row() const { return crntNum - startNum; }
  int16_t RowTop(int r) const { return static_cast<int16_t>(y_ + 4 + 10 * r); }

  void DrawEntry(int r, uint8_t colour, int16_t dx, int16_t dy) {
    const std::string text = RowText(Entry(startNum + r));
    han_.Out(text.c_str(), static_cast<int16_t>(x_ + 10 + dx), static_cast<int16_t>(y_ + 5 + 10 * r + dy),
             static_cast<char>(colour), 0);
  }
  void DrawHighlight() {
    const int r = Row();
    // A highlight outside the eight rows is not drawn, so nothing lands above or below the list.
    if (r < 0 || r >= kRows) return;
    MenuBar(static_cast<int16_t>(x_ + 5), RowTop(r), static_cast<int16_t>(x_ + 110),
            static_cast<int16_t>(RowTop(r) + 9), 1, 0, -1);
    DrawEntry(r, white_, 0, 0);
  }
  void DrawPressedHighlight() {
    const int r = Row();
    if (r < 0 || r >= kRows) return;
    MenuBar(static_cast<int16_t>(x_ + 5), RowTop(r), static_cast<int16_t>(x_ + 110),
            static_cast<int16_t>(RowTop(r) + 9), 1, 1, -1);
    DrawEntry(r, black_, 2, 1);
  }
  void EraseHighlight() {
    const int r = Row();
    if (r < 0 || r >= kRows) return;
    Screen::Bar(static_cast<int16_t>(x_ + 5), RowTop(r), static_cast<int16_t>(x_ + 110),
                static_cast<int16_t>(RowTop(r) + 9), grey_, 1);
    DrawEntry(r, yellow_, 0, 0);
  }
  // The order matters: EraseHighlight finds the old row through crntNum, so the new value may be
  // set only after it. startNum must stay the same throughout; a scrolled list needs Redraw.
  void MoveHighlight(int16_t entry) {
    EraseHighlight();
    crntNum = entry;
    DrawHighlight();
  }
  // Clears the list area (reaching `clearRight`), draws the rows and the highlight.
  void Redraw(int16_t clearRight) {
    Screen::Bar(static_cast<int16_t>(x_ + 1), static_cast<int16_t>(y_ + 1), clearRight, static_cast<int16_t>(y_ + 89),
                grey_, 1);
    for (int r = 0; r < kRows; ++r) {
      if (startNum + r < static_cast<int>(dir.size())) DrawEntry(r, yellow_, 0, 0);
    }
    DrawHighlight();
  }
  void Redraw() { Redraw(static_cast<int16_t>(x_ + 115)); }

  void DrawTrough() {
    MenuBar(static_cast<int16_t>(x_ + 117), static_cast<int16_t>(y_ + 13), static_cast<int16_t>(x_ + 127),
            static_cast<int16_t>(y_ + 73), 1, 0, static_cast<int8_t>(black_));
  }
  void DrawThumb(int16_t top) {
    MenuBar(static_cast<int16_t>(x_ + 117), top, static_cast<int16_t>(x_ + 127), static_cast<int16_t>(top + 8), 1, 0,
            static_cast<int8_t>(yellow_));
  }
  // Maps the position to the trough at numFile / 57 entries per pixel. With numFile 20 and crntNum
  // 11, 10 / 0.35 gives 28, so the top is y_ + 41. The clamp keeps the nine-pixel thumb inside the
  // trough, and an empty list is handled first to avoid dividing by zero.
  int16_t ThumbTop() const {
    if (numFile == 0) return static_cast<int16_t>(y_ + 14);
    const int offset = static_cast<int>(std::trunc((crntNum - 1) / (numFile / 57.0)));
    return static_cast<int16_t>(std::clamp(y_ + 13 + offset, y_ + 14, y_ + 65));
  }
  void DrawButton(int16_t top, int8_t fill, int8_t press, int8_t colour) {
    MenuBar(static_cast<int16_t>(x_ + 117), top, static_cast<int16_t>(x_ + 127), static_cast<int16_t>(top + 9), fill,
            press, colour);
  }
  void DrawUpButton() { DrawButton(static_cast<int16_t>(y_ + 3), 1, 0, -1); }
  void DrawDownButton() { DrawButton(static_cast<int16_t>(y_ + 74), 1, 0, -1); }

  void DrawBox() {
    MenuBar(x_, y_, static_cast<int16_t>(x_ + 133), static_cast<int16_t>(y_ + 90), 1, 0, -1);
    Redraw();
    DrawTrough();
    DrawUpButton();
    DrawDownButton();
    DrawTrough();
    DrawThumb(ThumbTop());
  }

  // The position of an earlier call held within the list as it is now.
  static void HoldPositionInList() {
    // The directory may have shrunk since the last call. With numFile 20, a crntNum of 30 becomes
    // 19, and startNum is then held to 12 to 19 so that the highlight is on a visible row.
    crntNum = static_cast<int16_t>(std::clamp<int>(crntNum, 1, std::max(1, numFile - 1)));
    startNum = static_cast<int16_t>(std::clamp<int>(startNum, std::max(1, crntNum - kRows + 1), crntNum));
  }
  static void HoldStartInList() {
    // The lower bound comes last, for lists shorter than the box: numFile 5 gives -3, which then
    // becomes 1.
    startNum = std::min<int16_t>(startNum, static_cast<int16_t>(numFile - kRows));
    startNum = std::max<int16_t>(startNum, 1);
  }

  void Point();
  void Scroll();
  bool Keys(std::string& file);
  bool Choose(std::string& file);
  void Delete();
  void Restore() { Screen::PutImageClip(x_, y_, kSaveWidth, kSaveHeight, save_.get(), currentScr); }

  Mouse& mouse_;
  Hangul& han_;
  int16_t x_, y_;
  std::string mask_;
  const std::function<void()>& entered_;
  uint8_t grey_, yellow_, white_, black_;
  std::unique_ptr<uint8_t[]> save_;
  int16_t thumbNum_ = 0;
  int16_t mouseY_ = 0;
  // The row last taken from the pointer, so that a resting mouse doesn't pull the highlight back
  // after a key has moved it.
  int hoverRow_ = 0;
};

// Pointing into the list moves the highlight to the row under the pointer.
void Box::Point() {
  // The area reaches below the last row: at y_ + 84 the division gives 8, which is held to 7. Rows
  // past the end of the list leave the highlight alone.
  const int row = std::min((msY - (y_ + 4)) / 10, kRows - 1);
  if (row != hoverRow_ && startNum + row < numFile) {
    mouse_.Hide();
    MoveHighlight(static_cast<int16_t>(startNum + row));
    mouse_.Show();
    hoverRow_ = row;
  }
}

// The left button in the scroll column: dragging in the trough, or the step buttons, which
// act as a press of Up or Down handled in the same pass.
void Box::Scroll() {
  if (mouse_.Range(static_cast<int16_t>(x_ + 117), static_cast<int16_t>(y_ + 14), static_cast<int16_t>(x_ + 128),
                   static_cast<int16_t>(y_ + 73))) {
    if (msY == mouseY_) return;
    mouseY_ = msY;
    mouse_.Hide();
    // The inverse of ThumbTop: with numFile 114 each pixel is worth two entries, so y_ + 14 gives
    // entry 3.
    startNum = static_cast<int16_t>(std::trunc((mouseY_ - (y_ + 13)) * (numFile / 57.0) + 1));
    mouseY_ = std::min<int16_t>(mouseY_, static_cast<int16_t>(y_ + 65));
    DrawTrough();
    DrawThumb(mouseY_);
    // The highlight takes the wanted entry before startNum is held back, so near the end it moves
    // down within the last page. With numFile 20 and the pointer at the bottom, crntNum is 19 and
    // startNum 12.
    crntNum = startNum;
    crntNum = std::min<int16_t>(crntNum, static_cast<int16_t>(numFile - 1));
    crntNum = std::max<int16_t>(crntNum, 1);
    HoldStartInList();
    Redraw();
    mouse_.Show();
  } else if (mouse_.Range(static_cast<int16_t>(x_ + 117), static_cast<int16_t>(y_ + 3), static_cast<int16_t>(x_ + 128),
                          static_cast<int16_t>(y_ + 12))) {
    // Keys clears the Up flag only when it can move up. At the first entry a flag set here would
    // stay set, so the button does nothing; the Down button has the same guard at the last entry.
    if (crntNum <= 1) return;
    mouse_.Hide();
    scan[kScanUp] = 1;
    DrawButton(static_cast<int16_t>(y_ + 3), 1, 1, static_cast<int8_t>(yellow_));
    DrawUpButton();
    mouse_.Show();
  } else if (mouse_.Range(static_cast<int16_t>(x_ + 117), static_cast<int16_t>(y_ + 74), static_cast<int16_t>(x_ + 128),
                          static_cast<int16_t>(y_ + 83))) {
    if (crntNum >= numFile - 1) return;
    mouse_.Hide();
    scan[kScanDown] = 1;
    DrawButton(static_cast<int16_t>(y_ + 74), 0, 1, -1);
    DrawButton(static_cast<int16_t>(y_ + 74), 0, 0, -1);
    mouse_.Show();
  }
}

// The first key whose handler applies; true when the box closes (a file was chosen).
bool Box::Keys(std::string& file) {
  if (Held(kScanDown) && crntNum < numFile - 1) {
    // Clearing the flag makes one press one step, and the delay below sets the pace when a step
    // button is held.
    scan[kScanDown] = 0;
    mouse_.Hide();
    // On the bottom row the list scrolls by one and is drawn anew; elsewhere two rows are enough.
    if (Row() == kRows - 1) {
      ++startNum;
      ++crntNum;
      Redraw();
    } else {
      MoveHighlight(static_cast<int16_t>(crntNum + 1));
    }
    mouse_.Show();
    Delay(100);
  } else if (Held(kScanUp) && crntNum > 1) {
    scan[kScanUp] = 0;
    mouse_.Hide();
    if (Row() == 0) {
      --startNum;
      --crntNum;
      Redraw();
    } else {
      MoveHighlight(static_cast<int16_t>(crntNum - 1));
    }
    mouse_.Show();
    Delay(100);
  } else if (Held(kScanPageDown)) {
    // With numFile 20, positions 5 and 1 (crntNum and startNum) become 13 and 9, then 19 and 12:
    // the last page stays full. The flag is not cleared, so a held key pages on at the pace of
    // Click.
    crntNum = static_cast<int16_t>(std::max(std::min(crntNum + kRows, numFile - 1), 1));
    startNum = static_cast<int16_t>(startNum + kRows);
    HoldStartInList();
    mouse_.Hide();
    Redraw();
    mouse_.Show();
    Click(3000);
  } else if (Held(kScanPageUp) && crntNum > 1) {
    crntNum = static_cast<int16_t>(std::max(crntNum - kRows, 1));
    startNum = static_cast<int16_t>(std::max(startNum - kRows, 1));
    mouse_.Hide();
    Redraw();
    mouse_.Show();
    Click(4000);
  } else if (Held(kScanEnd)) {
    crntNum = static_cast<int16_t>(std::max(numFile - 1, 1));
    startNum = static_cast<int16_t>(std::max(numFile - kRows, 1));
    mouse_.Hide();
    Redraw();
    mouse_.Show();
    Click(3000);
  } else if (Held(kScanHome) && crntNum > 1) {
    crntNum = startNum = 1;
    mouse_.Hide();
    Redraw();
    mouse_.Show();
    Click(4000);
  } else if (Held(kScanEnter) ||
             (msLeft != 0 && mouse_.Range(x_, static_cast<int16_t>(y_ + 5), static_cast<int16_t>(x_ + 115),
                                          static_cast<int16_t>(y_ + 85)))) {
    // A click needs no position of its own: Run has called Point earlier in the same pass, and the
    // highlighted entry is what counts.
    return Choose(file);
  } else if (Held(kScanDelete)) {
    Delete();
  }
  return false;
}

// Enters the highlighted directory (false: the box stays open) or chooses the file (true).
bool Box::Choose(std::string& file) {
  mouse_.Hide();
  // The pressed look stays until Enter is released. Otherwise the same press would act again on
  // the first entry of the directory just entered.
  DrawPressedHighlight();
  while (Held(kScanEnter)) pc::idle();
  mouse_.Wait();
  const std::string entry = Entry(crntNum);
  if (IsDirectory(entry)) {
    pc::change_dir(entry.substr(1));
    MakeList(mask_);
    // The old position means nothing in the new list, so it goes back to the top before the
    // redraw.
    crntNum = startNum = 1;
    Redraw();
    // Called with the new list already drawn and the pointer still hidden; an empty function is
    // skipped.
    if (entered_) entered_();
    mouse_.Show();
    Click(2000);
    return false;
  }
  // The bare name, relative to the directory that is current by now, which the box doesn't change
  // back.
  file = entry;
  Restore();
  mouse_.Show();
  return true;
}

void Box::Delete() {
  mouse_.Hide();
  // Cleared before anything else: after a delete the next entry moves under the highlight, and a
  // flag still set would take that one too.
  scan[kScanDelete] = 0;
  const std::string entry = Entry(crntNum);
  // Directories and empty entries are left alone.
  if (!entry.empty() && !IsDirectory(entry)) {
    if (pc::trash_file(entry) == 0) {
      MakeList(mask_);
      Redraw(static_cast<int16_t>(x_ + 119));
    } else if (dirBoxDeleteFailed) {
      // errno is passed on at once, before another call can overwrite it.
      dirBoxDeleteFailed(entry, errno);
    }
  }
  mouse_.Show();
}

// Returns 0 with the chosen name in file, or -1 with file untouched, when the player cancels or
// there is no memory for the saved picture. In the latter case nothing has been drawn yet.
int16_t Box::Run(std::string& file) {
  thumbNum_ = crntNum;
  mouseY_ = msY;
  save_.reset(new (std::nothrow) uint8_t[kSaveWidth * kSaveHeight]);
  if (!save_) return -1;
  Screen::GetImageClip(x_, y_, kSaveWidth, kSaveHeight, save_.get(), currentScr);
  if (mask_ != oldMask) {
    crntNum = startNum = 1;
    oldMask = mask_;
  }
  MakeList(mask_);
  HoldPositionInList();
  mouse_.Hide();
  DrawBox();
  mouse_.Show();

  for (;;) {
    if (mouse_.Range(x_, static_cast<int16_t>(y_ + 4), static_cast<int16_t>(x_ + 115), static_cast<int16_t>(y_ + 85))) {
      Point();
    } else if (msLeft != 0 && mouse_.Range(static_cast<int16_t>(x_ + 117), static_cast<int16_t>(y_ + 3),
                                           static_cast<int16_t>(x_ + 128), static_cast<int16_t>(y_ + 83))) {
      Scroll();
    }
    if (Held(kScanEsc) || msRight != 0) {
      mouse_.Wait();
      mouse_.Hide();
      Restore();
      mouse_.Show();
      return -1;
    }
    if (Keys(file)) return 0;
    // Covers every way the highlight can move, so the handlers needn't redraw the thumb
    // themselves.
    if (crntNum != thumbNum_) {
      mouse_.Hide();
      DrawTrough();
      DrawThumb(ThumbTop());
      mouse_.Show();
      thumbNum_ = crntNum;
    }
    pc::idle();
  }
}

}  // namespace

// -1 stands for a listing with no entries at all; entries without a directory among them give 0.
int16_t DirCount() {
  const std::vector<pc::DirEntry> entries = pc::find_files("", "*.*");
  if (entries.empty()) return -1;
  return static_cast<int16_t>(
      std::count_if(entries.begin(), entries.end(), [](const pc::DirEntry& e) { return e.directory; }));
}

// Unlike DirCount, this gives -1 whenever no file matches, even if directories do.
int16_t FileCount(const std::string& mask) {
  const std::vector<pc::DirEntry> entries = pc::find_files("", mask);
  const auto files = std::count_if(entries.begin(), entries.end(), [](const pc::DirEntry& e) { return !e.directory; });
  return files == 0 ? -1 : static_cast<int16_t>(files);
}

void MakeList(const std::string& mask) {
  numFile = 0;
  // Only a first estimate, as either count may be -1. With no directories and 5 files it makes 15
  // entries; the files go to 1 to 5, and storing the last one grows the array to 16.
  dir.assign(static_cast<size_t>(std::max(0, DirCount() + FileCount(mask) + kSpareEntries)), std::string());
  // Entries are stored at numFile; the array grows should the directory have changed since
  // it was counted, so it always keeps its ten empty entries at the end.
  const auto store = [](const std::string& name) {
    if (numFile + kSpareEntries >= static_cast<int>(dir.size())) dir.resize(numFile + kSpareEntries + 1);
    dir[numFile++] = name;
  };
  // Directories are listed whatever the mask, so the player can still move about when no file
  // matches.
  const std::vector<pc::DirEntry> all = pc::find_files("", "*.*");
  if (all.empty()) return;
  for (const pc::DirEntry& e : all) {
    if (e.directory) store("<" + e.name);
  }
  // Without directories slot 0 is left empty, or the first file would land where the box doesn't
  // show it.
  if (numFile == 0) numFile = 1;
  const std::vector<pc::DirEntry> matching = pc::find_files("", mask);
  for (const pc::DirEntry& e : matching) {
    if (!e.directory) store(e.name);
  }
}

int16_t DirBox(Mouse& mouse, Hangul& han, std::string& file, int16_t x, int16_t y, const std::string& mask,
               const std::function<void()>& entered) {
  Box box(mouse, han, x, y, mask, entered);
  return box.Run(file);
}

}  // namespace wormpit
