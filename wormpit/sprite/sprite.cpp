#include "wormpit/sprite/sprite.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "wormpit/pc/files.h"
#include "wormpit/sprite/kol_format.h"
#include "wormpit/dos/filename.h"

namespace wormpit {

namespace {

// The pixels of a transparent blit, held in local copies so that the loop over a fixed count
// has nothing to alias: the compiler makes it a few vector instructions (compare with the key,
// select), and plain code elsewhere.
template <int kCount>
inline void BlendKeyed(uint8_t* under, const uint8_t* pixels, uint8_t key) {
  for (int i = 0; i < kCount; ++i) under[i] = pixels[i] != key ? pixels[i] : under[i];
}

template <int kCount>
inline void PutKeyedSpan(uint8_t* target, const uint8_t* source, uint8_t key) {
  uint8_t pixels[kCount], under[kCount];
  std::memcpy(pixels, source, kCount);
  std::memcpy(under, target, kCount);
  BlendKeyed<kCount>(under, pixels, key);
  std::memcpy(target, under, kCount);
}

// Eight pixels of two rows in one step of sixteen: the game's cells and worms are eight wide.
inline void PutKeyedEightTwice(uint8_t* target, const uint8_t* source, int sourceStride, uint8_t key) {
  uint8_t pixels[16], under[16];
  std::memcpy(pixels, source, 8);
  std::memcpy(pixels + 8, source + sourceStride, 8);
  std::memcpy(under, target, 8);
  std::memcpy(under + 8, target + kScreenWidth, 8);
  BlendKeyed<16>(under, pixels, key);
  std::memcpy(target, under, 8);
  std::memcpy(target + kScreenWidth, under + 8, 8);
}

void PutKeyedRow(uint8_t* target, const uint8_t* source, int width, uint8_t key) {
  int c = 0;
  for (; c + 16 <= width; c += 16) PutKeyedSpan<16>(target + c, source + c, key);
  if (c + 8 <= width) {
    PutKeyedSpan<8>(target + c, source + c, key);
    c += 8;
  }
  for (; c < width; ++c) {
    if (source[c] != key) target[c] = source[c];
  }
}

// The rows of a transparent blit onto a page, in one call: the per-row work is the pixels'
// own, sixteen at a time.
void PutKeyedRows(uint8_t* target, const uint8_t* source, int width, int height, int sourceStride, uint8_t key) {
  int r = 0;
  if (width == 8 && height == 8) {
    // The game's cells and worms whole: four steps, no loop.
    PutKeyedEightTwice(target, source, sourceStride, key);
    PutKeyedEightTwice(target + 2 * kScreenWidth, source + 2 * sourceStride, sourceStride, key);
    PutKeyedEightTwice(target + 4 * kScreenWidth, source + 4 * sourceStride, sourceStride, key);
    PutKeyedEightTwice(target + 6 * kScreenWidth, source + 6 * sourceStride, sourceStride, key);
    return;
  }
  if (width == 8) {
    for (; r + 2 <= height; r += 2, target += 2 * kScreenWidth, source += 2 * sourceStride) {
      PutKeyedEightTwice(target, source, sourceStride, key);
    }
  }
  for (; r < height; ++r, target += kScreenWidth, source += sourceStride) PutKeyedRow(target, source, width, key);
}

// Leaves value untouched when fewer than two bytes remain.
bool ReadInt16(std::FILE* in, int16_t& value) {
  uint8_t bytes[2];
  if (std::fread(bytes, 1, 2, in) != 2) return false;
  value = kol::Int16At(bytes);
  return true;
}

}  // namespace

Sprite::Sprite() : Screen(0x13) { Init(); }

Sprite::Sprite(const char* file) : Screen(0x13) { LoadSpr(file); }

void Sprite::Init() {
  x = y = cx = cy = 0;
  frameNum = frameCount = 0;
  allFrameSize = 0;
  id = kKolId;
}

int16_t Sprite::LoadSpr(const char* file) {
  char name[16];
  ChangeFileExt(file, name, "kol");
  return LoadSprFile(name);
}

// Assigning a new vector gives the memory back, which clear() would not do for the table itself.
// id and allFrameSize keep their old values.
void Sprite::DropFrames() {
  frame = std::vector<SprFrame>();
  frameNum = 0;
}

// Frames that break the invariants of a usable frame are refused like a failed read (or a
// failed allocation, for an image size of 0 or less), so nothing is ever drawn from them.
// The table grows with the records actually read, so a frame count the file cannot hold
// costs no more memory than the file's own records.
int16_t Sprite::LoadSprFile(const char* path) {
  std::FILE* in = pc::open_file(path, "rb");
  if (in == nullptr) {
    std::printf("<%s> open error ...!!", path);
    return -1;
  }
  // The one way out after the file is open, so that it is always closed. dropFrames is false for
  // header errors, which leave the frames loaded earlier in place.
  auto fail = [&](const char* message, bool dropFrames) -> int16_t {
    std::puts(message);
    if (dropFrames) DropFrames();
    std::fclose(in);
    return -1;
  };
  // A short header overwrites only the bytes it holds.
  uint8_t raw[kKolHeaderSize];
  // The buffer starts as the present header so that bytes the file lacks keep their values: a file
  // of 34 bytes replaces title and id, and frameNum and the rest stay.
  kol::EncodeHeader(header, raw);
  const size_t got = std::fread(raw, 1, kKolHeaderSize, in);
  kol::DecodeHeader(raw, header);
  if (got != kKolHeaderSize) return fail("Reading Error...", false);
  if (header.id != kKolId) return fail("This file is not  K K O L file ", false);

  // The old frames go before the new ones are read, so the two sets are never held together. From
  // here on a failure leaves the sprite empty.
  DropFrames();
  if (header.frameNum <= 0) return fail("Memory Allocation Error...", true);
  std::vector<SprFrame> table;
  for (int i = 0; i < header.frameNum; ++i) {
    SprFrame record;
    if (!ReadInt16(in, record.imageSize) || !ReadInt16(in, record.xLen) || !ReadInt16(in, record.yLen)) {
      return fail("Reading Error...", true);
    }
    if (record.imageSize <= 0) return fail("Memory Allocation Error...", true);
    // The product is taken in int and cannot overflow, as 32767 * 32767 fits in 32 bits. An image
    // may be larger than its picture needs: 10 by 10 with 120 bytes passes, and all 120 are read
    // so that the next record starts at the right place.
    if (record.xLen < 1 || record.yLen < 1 || record.imageSize < record.xLen * record.yLen) {
      return fail("Reading Error...", true);
    }
    record.image.reset(new (std::nothrow) uint8_t[static_cast<size_t>(record.imageSize)]);
    if (!record.image) return fail("Memory Allocation Error...", true);
    if (std::fread(record.image.get(), 1, static_cast<size_t>(record.imageSize), in) !=
        static_cast<size_t>(record.imageSize)) {
      return fail("Reading Error...", true);
    }
    // Growing the table can throw, unlike the nothrow allocation above; caught here, it ends in
    // the same message and closes the file.
    try {
      table.push_back(std::move(record));
    } catch (const std::bad_alloc&) {
      return fail("Memory Allocation Error...", true);
    }
  }
  // The members change only once every record has been read, so frame.size() and frameNum agree.
  frame = std::move(table);
  id = header.id;
  frameNum = header.frameNum;
  allFrameSize = header.allFrameSize;
  std::fclose(in);
  return 0;
}

// ---- blits ------------------------------------------------------------------------------------

void Sprite::PutSpr(int16_t xx, int16_t yy, int16_t xl, int16_t yl, const uint8_t* data, uint8_t* screen) {
  if (data == nullptr || xl <= 0) return;
  PutKeyedRows(screen + static_cast<ptrdiff_t>(yy) * kScreenWidth + xx, data, xl, yl, xl, keyColor);
}

void Sprite::PutSprClip(int16_t xx, int16_t yy, int16_t xl, int16_t yl, const uint8_t* data, uint8_t* screen) {
  if (data == nullptr) return;
  int16_t top, left;
  const int16_t h = ClippingY(yy, yl, top);
  if (h <= 0) return;
  const int16_t w = ClippingX(xx, xl, left);
  if (w <= 0) return;
  const uint8_t* source = data + static_cast<ptrdiff_t>(top - yy) * xl + (left - xx);
  PutKeyedRows(screen + static_cast<ptrdiff_t>(top) * kScreenWidth + left, source, w, h, xl, keyColor);
}

// Checks against the table itself and not frameNum. The pointer is good until the next load
// replaces the table.
const SprFrame* Sprite::FrameAt(int16_t number) const {
  if (number < 0 || number >= static_cast<int>(frame.size())) return nullptr;
  return &frame[static_cast<size_t>(number)];
}

// frameCount here is the number of the frame to draw and hides the member of that name.
void Sprite::PutSpr(int16_t x, int16_t y, int16_t frameCount, uint8_t* screen) const {
  if (const SprFrame* f = FrameAt(frameCount)) PutSpr(x, y, f->xLen, f->yLen, f->image.get(), screen);
}

void Sprite::PutSprClip(int16_t x, int16_t y, int16_t frameCount, uint8_t* screen) const {
  if (const SprFrame* f = FrameAt(frameCount)) PutSprClip(x, y, f->xLen, f->yLen, f->image.get(), screen);
}

void Sprite::PutImageClip(int16_t x, int16_t y, int16_t frameCount, uint8_t* screen) const {
  // The Screen:: is needed to reach the base class's version, which takes raw pixels; this class's
  // function of the same name hides it.
  if (const SprFrame* f = FrameAt(frameCount)) Screen::PutImageClip(x, y, f->xLen, f->yLen, f->image.get(), screen);
}

}  // namespace wormpit
