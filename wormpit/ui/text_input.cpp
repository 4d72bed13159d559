// The one-line text field: a busy loop over the key-state table, the last key pressed and the
// right mouse button, drawing through the text output and the page's bars.
#include <algorithm>
#include <cstring>
#include <string>

#include "wormpit/hangul/hangul.h"
#include "wormpit/input/key.h"
#include "wormpit/input/mouse.h"
#include "wormpit/pc/pc.h"
#include "wormpit/pc/scan_codes.h"
#include "wormpit/dos/timer.h"

namespace wormpit {

namespace {

using namespace pc::scan_codes;
// Positions are 8-bit signed, so the text reaches at most 127 characters.
constexpr int16_t kLongestLimit = 126;
// Delete acts only with the cursor below this cell.
constexpr int8_t kDeleteCells = 12;

bool Held(uint8_t code) { return scan[code].load(std::memory_order_relaxed) != 0; }

class Field {
 public:
  Field(Hangul& han, char* in, int16_t len, int16_t x, int16_t y, char charColor, char backColor, char cur, char del)
      : han_(han),
        in_(in),
        len_(std::min(len, kLongestLimit)),
        x_(x),
        y_(y),
        charColor_(charColor),
        backColor_(static_cast<uint8_t>(backColor)),
        cur_(cur),
        del_(del),
        saved_(in),
        cursorColor_(Screen::ColorSearch(64, 64, 64)) {
    length_ = position_ = static_cast<int8_t>(std::min<size_t>(std::strlen(in), 127));
  }

  int16_t Run();

 private:
  int16_t CellX() const { return static_cast<int16_t>(x_ + position_ * xEsize); }
  void CursorBar(uint8_t colour) const {
    const int16_t cx = CellX();
    Screen::Bar(cx, static_cast<int16_t>(y_ + cur_), static_cast<int16_t>(cx + xEsize - 1),
                static_cast<int16_t>(y_ + cur_ + 1), colour, 1);
  }
  // Erases the field as far as the text reaches now, one cell more.
  void EraseField() const {
    Screen::Bar(x_, static_cast<int16_t>(y_ + del_), static_cast<int16_t>(x_ + (length_ + 1) * xEsize),
                static_cast<int16_t>(y_ + del_ + yEsize + 2), backColor_, 1);
  }
  void DrawText() const { han_.Out(in_, x_, y_, charColor_, 0); }
  void MoveCursor(int8_t position, int16_t wait) {
    edited_ = true;
    CursorBar(backColor_);
    position_ = position;
    CursorBar(cursorColor_);
    Delay(wait);
  }
  bool EditingKey();
  void Insert(char c);

  Hangul& han_;
  char* in_;
  int16_t len_;
  int16_t x_, y_;
  char charColor_;
  uint8_t backColor_;
  char cur_, del_;
  std::string saved_;
  uint8_t cursorColor_;
  int8_t position_ = 0;
  int8_t length_ = 0;
  bool edited_ = false;
  char pending_ = 0;
};

// The first moving or deleting key held; false when none acted.
bool Field::EditingKey() {
  if (Held(kScanLeft) && position_ > 0) {
    MoveCursor(static_cast<int8_t>(position_ - 1), 150);
  } else if (Held(kScanRight) && position_ < length_) {
    MoveCursor(static_cast<int8_t>(position_ + 1), 150);
  } else if (Held(kScanEnd)) {
    MoveCursor(length_, 200);
  } else if (Held(kScanHome)) {
    MoveCursor(0, 200);
  } else if (Held(kScanDelete) && position_ <= length_ && position_ < kDeleteCells) {
    edited_ = true;
    if (position_ < length_)
      std::memmove(in_ + position_, in_ + position_ + 1, static_cast<size_t>(length_ - position_));
    EraseField();
    DrawText();
    CursorBar(cursorColor_);
    if (length_ > position_) --length_;
    Delay(120);
  } else if (Held(kScanBackspace) && position_ > 0) {
    edited_ = true;
    std::memmove(in_ + position_ - 1, in_ + position_, static_cast<size_t>(length_ - position_ + 1));
    EraseField();
    DrawText();
    --position_;
    --length_;
    CursorBar(cursorColor_);
    Delay(120);
  } else {
    return false;
  }
  return true;
}

// A full text (len + 1 characters) keeps its length: inside it the last character falls off,
// at its end the new one is dropped. Nothing is written past the text's len + 2 bytes.
void Field::Insert(char c) {
  EraseField();
  if (!edited_) {
    std::memset(in_, 0, static_cast<size_t>(length_));
    position_ = length_ = 0;
    edited_ = true;
  }
  const bool full = length_ > len_;
  if (position_ < length_) {
    const int moved = full ? length_ - position_ - 1 : length_ - position_ + 1;
    std::memmove(in_ + position_ + 1, in_ + position_, static_cast<size_t>(moved));
  }
  in_[position_] = c;
  if (!full) {
    ++position_;
    ++length_;
  }
  in_[length_] = 0;
  DrawText();
}

int16_t Field::Run() {
  DrawText();
  for (;;) {
    if (keyValue != 0) {
      pending_ = static_cast<char>(Scan2Asc(static_cast<int8_t>(keyValue.load()), 1));
      keyValue = 0;
    }
    if (Held(kScanEsc) || msRight == 1) {
      std::memcpy(in_, saved_.c_str(), saved_.size() + 1);
      return -1;
    }
    if (Held(kScanEnter)) return 0;
    if (!EditingKey() && pending_ != 0) {
      Insert(pending_);
      pending_ = 0;
    }
    CursorBar(cursorColor_);
    pc::idle();
  }
}

}  // namespace

int16_t Hangul::In(char* in, int16_t len, int16_t x, int16_t y, char charColor, char backColor, char cur, char del) {
  Field field(*this, in, len, x, y, charColor, backColor, cur, del);
  return field.Run();
}

}  // namespace wormpit
