// Sprite editing: frames grabbed from pages, deleted, and saved as KOL and FRM files.
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "wormpit/pc/files.h"
#include "wormpit/sprite/kol_format.h"
#include "wormpit/sprite/sprite.h"
#include "wormpit/dos/filename.h"

namespace wormpit {

namespace {

// Byte 0x1A is the DOS end-of-file mark: a DOS text listing of the file shows this line and stops
// before the binary data.
constexpr char kKolTitle[] = "K K O L Image File...\x1a";  // with its terminating zero: 23 bytes
// imageSize is a signed 16-bit field in the record and on disk, so a larger image could not state
// its size. A whole 320 x 200 page, 64,000 pixels, is therefore refused.
constexpr int kLargestImage = 32767;

// A grab rectangle: corners ordered and clamped to the screen.
struct Grab {
  int16_t x, y, xLen, yLen;
  int pixels;
};

int16_t ClampTo(int16_t v, int16_t high) { return v < 0 ? 0 : (v > high ? high : v); }

// The corners are ordered first, and clamping both ends keeps that order, so xLen and yLen are at
// least 1. Corners 330 and -5 become 0 and 319, a width of 320; corners 400 and 500, wholly off
// the page, both become 319, a width of 1.
Grab GrabRectangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  x1 = ClampTo(x1, kScreenWidth - 1);
  x2 = ClampTo(x2, kScreenWidth - 1);
  y1 = ClampTo(y1, kScreenHeight - 1);
  y2 = ClampTo(y2, kScreenHeight - 1);
  const int16_t xLen = static_cast<int16_t>(x2 - x1 + 1), yLen = static_cast<int16_t>(y2 - y1 + 1);
  return {x1, y1, xLen, yLen, xLen * yLen};
}

// A new frame holding the rectangle, or one without an image when it is too large for a
// frame or there is no memory for it.
SprFrame GrabFrame(const Grab& g, const uint8_t* screen) {
  // Callers recognise failure by the null image alone, so the sizes are set only once the block
  // exists.
  SprFrame f;
  // Tested before the narrowing to 16 bits below, which a larger count would not survive.
  if (g.pixels > kLargestImage) return f;
  f.image.reset(new (std::nothrow) uint8_t[static_cast<size_t>(g.pixels)]);
  if (!f.image) return f;
  f.imageSize = static_cast<int16_t>(g.pixels);
  f.xLen = g.xLen;
  f.yLen = g.yLen;
  Screen::GetImage(g.x, g.y, g.xLen, g.yLen, f.image.get(), screen);
  return f;
}

// Size, width, height is the order in which LoadFrameFile reads them back. The first failed write
// stops the rest.
bool WriteSizes(pc::ReplacingFile& out, const SprFrame& f) {
  uint8_t bytes[kol::kRecordSizeFields];
  kol::PutInt16(bytes, f.imageSize);
  kol::PutInt16(bytes + 2, f.xLen);
  kol::PutInt16(bytes + 4, f.yLen);
  return out.write(bytes, 2) && out.write(bytes + 2, 2) && out.write(bytes + 4, 2);
}

// Writes imageSize bytes rather than xLen x yLen, since a usable frame may hold more bytes than
// its rectangle needs and the record has announced that size. A negative size would turn into a
// huge size_t, so it writes nothing.
bool WriteImage(pc::ReplacingFile& out, const SprFrame& f) {
  return out.write(f.image.get(), f.imageSize > 0 ? static_cast<size_t>(f.imageSize) : 0);
}

// A short read, including the end of the file, leaves `value` unchanged.
bool ReadInt16(std::FILE* in, int16_t& value) {
  uint8_t bytes[2];
  if (std::fread(bytes, 1, 2, in) != 2) return false;
  value = kol::Int16At(bytes);
  return true;
}

int16_t Report(const char* message) {
  std::puts(message);
  return -1;
}

}  // namespace

// ---- KOL files ---------------------------------------------------------------------------------

int16_t Sprite::SaveSpr(const char* file) {
  char name[16];
  ChangeFileExt(file, name, "KOL");
  return SaveSprFile(name);
}

int16_t Sprite::SaveSprFile(const char* path) {
  pc::ReplacingFile out(path);
  if (!out.is_open()) {
    std::printf("<%s> open error ..!!", path);
    return -1;
  }
  // Copies 23 of the 32 title bytes; the last nine stay as the header held them.
  std::memcpy(header.title, kKolTitle, sizeof kKolTitle);
  header.id = kKolId;
  header.frameNum = frameNum;
  header.allFrameSize = allFrameSize;
  uint8_t bytes[kKolHeaderSize];
  kol::EncodeHeader(header, bytes);
  if (!out.write(bytes, kKolHeaderSize)) return Report("Writing Error...");
  // The header announces frameNum records while this loop writes one for each element of `frame`,
  // so the two counts must agree. InsFrame and DelFrame change them together.
  for (const SprFrame& f : frame) {
    if (!WriteSizes(out, f)) return Report("Writing Error...");
    if (!f.image) return Report("Frame Image Pointer is NULL...");
    if (!WriteImage(out, f)) return Report("Writing Error...");
  }
  // The returns above all leave `out` uncommitted, which is what keeps the previous file in place.
  if (!out.commit()) return Report("Writing Error...");
  return 0;
}

// ---- FRM files ---------------------------------------------------------------------------------

// Frames that break the invariants of a usable frame are refused like a failed read (or a
// failed allocation, for an image size of 0 or less); the record changes only once the
// whole frame has been read.
int16_t Sprite::LoadFrame(const char* file, SprFrame* record) {
  char name[16];
  ChangeFileExt(file, name, "FRM");
  return LoadFrameFile(name, record);
}

int16_t Sprite::LoadFrameFile(const char* name, SprFrame* record) {
  std::FILE* in = pc::open_file(name, "rb");
  if (in == nullptr) {
    std::printf("<%s> open error ...!!", name);
    return -1;
  }
  // Once the file is open, each failing exit must go through here so that the handle is closed.
  auto fail = [&](const char* message) -> int16_t {
    std::fclose(in);
    return Report(message);
  };
  if (record == nullptr) return fail("Error : Frame Pointer is NULL...");
  SprFrame loaded;
  if (!ReadInt16(in, loaded.imageSize) || !ReadInt16(in, loaded.xLen) || !ReadInt16(in, loaded.yLen)) {
    return fail("Reading Error...");
  }
  if (loaded.imageSize <= 0) return fail("Memory Allocation Error...");
  // The product is computed in int and cannot wrap: 300 x 200 gives 60,000, more than any
  // imageSize, and is refused. A 20 x 10 frame with 250 bytes passes, its 50 extra bytes being
  // kept.
  if (loaded.xLen < 1 || loaded.yLen < 1 || loaded.imageSize < loaded.xLen * loaded.yLen) {
    return fail("Reading Error...");
  }
  loaded.image.reset(new (std::nothrow) uint8_t[static_cast<size_t>(loaded.imageSize)]);
  if (!loaded.image) return fail("Memory Allocation Error...");
  if (std::fread(loaded.image.get(), 1, static_cast<size_t>(loaded.imageSize), in) !=
      static_cast<size_t>(loaded.imageSize)) {
    return fail("Reading Error...");
  }
  std::fclose(in);
  *record = std::move(loaded);
  return 0;
}

int16_t Sprite::LoadFrame(const char* file, int16_t frameCount) {
  if (frameCount < 0 || frameCount >= frameNum) return -1;
  return LoadFrame(file, &frame[static_cast<size_t>(frameCount)]);
}

int16_t Sprite::SaveFrame(const char* file, const SprFrame* record) {
  char name[16];
  ChangeFileExt(file, name, "FRM");
  pc::ReplacingFile out(name);
  if (!out.is_open()) {
    std::printf("<%s> open error ..!!", name);
    return -1;
  }
  if (record == nullptr) return Report("Error : Frame Pointer is NULL...");
  if (!WriteSizes(out, *record)) return Report("Writing Error...");
  // The sizes are already in the temporary file at this point, but without a commit they never
  // reach `name`.
  if (!record->image) return Report("Error : Frame Image Pointer is NULL...");
  if (!WriteImage(out, *record) || !out.commit()) return Report("Writing Error...");
  return 0;
}

int16_t Sprite::SaveFrame(const char* file, int16_t frameCount) {
  if (frameCount < 0 || frameCount >= frameNum) return -1;
  return SaveFrame(file, &frame[static_cast<size_t>(frameCount)]);
}

int16_t Sprite::SaveFrame(const char* file, int16_t x1, int16_t y1, int16_t x2, int16_t y2, const uint8_t* screen) {
  // The grab comes before any file is opened, so a rectangle that is too large leaves the disk
  // alone. It gets the same message as a lack of memory.
  const SprFrame grabbed = GrabFrame(GrabRectangle(x1, y1, x2, y2), screen);
  if (!grabbed.image) return Report("Memory Allocation Error...");
  return SaveFrame(file, &grabbed);
}

// ---- editing the frame table ---------------------------------------------------------------------

int16_t Sprite::AddFrame(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const uint8_t* screen) {
  return InsFrame(x1, y1, x2, y2, frameNum, screen);
}

int16_t Sprite::InsFrame(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t frameCount, const uint8_t* screen) {
  // frameCount equal to frameNum is allowed and means appending, which is how AddFrame works. The
  // parameter hides the member of that name, so the editor's current frame number stays as it is.
  if (frameCount < 0 || frameCount > frameNum) return -1;
  // The count is 16-bit: a table already holding 32,767 frames cannot grow.
  if (frameNum == INT16_MAX) return Report("Memory Allocation Error...");
  SprFrame grabbed = GrabFrame(GrabRectangle(x1, y1, x2, y2), screen);
  if (!grabbed.image) return Report("Memory Allocation Error...");
  const int16_t size = grabbed.imageSize;
  // Growing the table may throw, but before any frame has moved, so the table is still whole. The
  // counters follow only after the insertion succeeded.
  try {
    frame.insert(frame.begin() + frameCount, std::move(grabbed));
  } catch (const std::bad_alloc&) {
    return Report("Memory Allocation Error...");
  }
  ++frameNum;
  allFrameSize += size;
  return 0;
}

int16_t Sprite::DelFrame(int16_t count) {
  if (frameNum == 0 || count < 0 || count >= frameNum) return -1;
  // The size has to be taken off while the frame still exists.
  allFrameSize -= frame[static_cast<size_t>(count)].imageSize;
  frame.erase(frame.begin() + count);
  // Erasing keeps the vector's capacity; assigning a fresh vector gives that memory back once the
  // last frame is gone.
  if (frame.empty()) frame = std::vector<SprFrame>();
  --frameNum;
  // frameNum is already the new count here, so equality means the last frame went: deleting frame
  // 4 of 5 leaves frameNum at 4.
  if (count == frameNum) --frameCount;
  return 0;
}

}  // namespace wormpit
