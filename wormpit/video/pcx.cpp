#include "wormpit/video/pcx.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "wormpit/pc/files.h"

namespace wormpit {

namespace {

// Compressed data passes through one buffer of this size in each direction.
constexpr size_t kBufferSize = 5000;
constexpr uint8_t kMaker = 0x0A;
constexpr uint8_t kFooterId = 0x0C;
// A byte with both top bits set starts a run; its low six bits are the count.
constexpr uint8_t kRunMark = 0xC0;
constexpr int kLongestRun = 63;

std::unique_ptr<uint8_t[]> NewBuffer() { return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[kBufferSize]); }

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File Open(const char* filename) { return File(pc::open_file(filename, "rb")); }

// The encoded data, read block by block through the buffer.
class BlockReader {
 public:
  BlockReader(std::FILE* in, uint8_t* buffer) : in_(in), buffer_(buffer) {}

  // Fills the buffer with the next block; false when the read failed.
  bool Fill() {
    size_ = std::fread(buffer_, 1, kBufferSize, in_);
    next_ = 0;
    return std::ferror(in_) == 0;
  }
  // The next byte; false at the end of the data or after a failed read (see failed()).
  bool Next(uint8_t& byte) {
    if (next_ == size_ && (!Fill() || size_ == 0)) return false;
    byte = buffer_[next_++];
    return true;
  }
  bool failed() const { return std::ferror(in_) != 0; }

 private:
  std::FILE* in_;
  uint8_t* buffer_;
  size_t size_ = 0, next_ = 0;
};

// Encoded bytes collected in the buffer and written a full block at a time.
class BlockWriter {
 public:
  BlockWriter(pc::ReplacingFile& out, uint8_t* buffer) : out_(out), buffer_(buffer) {}

  bool Put(uint8_t byte) {
    buffer_[used_++] = byte;
    return used_ < kBufferSize || Flush();
  }
  bool Flush() {
    const size_t n = std::exchange(used_, 0);
    return out_.write(buffer_, n);
  }

 private:
  pc::ReplacingFile& out_;
  uint8_t* buffer_;
  size_t used_ = 0;
};

// One row of pixels as packets; runs stop at 63 pixels and at the row's end.
bool EncodeRow(const uint8_t* row, int length, BlockWriter& out) {
  for (int x = 0; x < length;) {
    const uint8_t value = row[x];
    int count = 1;
    while (x + count < length && count < kLongestRun && row[x + count] == value) ++count;
    if (count == 1 && value < kRunMark) {
      if (!out.Put(value)) return false;
    } else if (!out.Put(static_cast<uint8_t>(kRunMark + count)) || !out.Put(value)) {
      return false;
    }
    x += count;
  }
  return true;
}

// Decodes lines of `lineLength` bytes from the top-left corner of the page, keeping `width`
// pixels of each. A run may reach past its line into the bytes that follow; every write
// stays inside the page. False after a failed read; running out of data ends the image.
bool DecodeImage(BlockReader& in, int32_t width, int32_t lineLength, int32_t height, uint8_t* screen) {
  const bool padded = lineLength > width;
  for (int32_t line = 0; line < height; ++line) {
    const int32_t lineStart = line * kScreenWidth;
    if (lineStart >= kPageSize) break;
    for (int32_t column = 0; column < lineLength;) {
      uint8_t value = 0;
      if (!in.Next(value)) return !in.failed();
      int32_t count = 1;
      if ((value & kRunMark) == kRunMark) {
        count = value & kLongestRun;
        if (!in.Next(value)) return !in.failed();
      }
      const int32_t at = lineStart + column;
      int32_t stored = padded ? std::clamp(width - column, 0, count) : count;
      stored = std::clamp(stored, 0, std::max(0, kPageSize - at));
      if (stored > 0) std::memset(screen + at, value, static_cast<size_t>(stored));
      column += count;
    }
  }
  return true;
}

}  // namespace

int16_t Pcx256::ReadHeader(const char* filename) {
  const File in = Open(filename);
  if (!in) return -1;
  std::memset(&header, 0, sizeof header);
  const size_t got = std::fread(&header, 1, sizeof header, in.get());
  if (got < sizeof header || header.maker != kMaker) {
    std::printf("Not PCX file ( header error )\n");
    return -1;
  }
  return 0;
}

int16_t Pcx256::ReadFooter(const char* filename, int16_t set) {
  const File in = Open(filename);
  if (!in) return -1;
  std::memset(&footer, 0, sizeof footer);
  const bool read = std::fseek(in.get(), -static_cast<long>(sizeof footer), SEEK_END) == 0 &&
                    std::fread(&footer, 1, sizeof footer, in.get()) == sizeof footer;
  if (!read || footer.id != kFooterId) {
    std::printf("Not PCX file ( footer error ) \n");
    return -1;
  }
  for (int i = 0; i < 256; ++i) {
    const uint8_t* rgb = footer.pal + i * 3;
    SetRGB(static_cast<uint8_t>(i), rgb[0] >> 2, rgb[1] >> 2, rgb[2] >> 2, static_cast<uint8_t>(set));
  }
  return 0;
}

int16_t Pcx256::Load(const char* filename, uint8_t* screen, int16_t set) {
  const std::unique_ptr<uint8_t[]> buffer = NewBuffer();
  if (!buffer) return -1;
  if (ReadHeader(filename) != 0) return -1;
  // Only the size counts: the image always lands at the top-left corner.
  const int32_t width = header.x2 - header.x1 + 1;
  const int32_t height = header.y2 - header.y1 + 1;
  // Other programs pad lines to an even length and say so in bpl; the padding is no image.
  const int32_t lineLength = std::max<int32_t>(width, header.bpl);
  if (ReadFooter(filename, set) != 0) return -1;
  const File in = Open(filename);
  if (!in || std::fseek(in.get(), sizeof header, SEEK_SET) != 0) return -1;
  BlockReader reader(in.get(), buffer.get());
  if (!reader.Fill()) return -1;
  return DecodeImage(reader, width, lineLength, height, screen) ? 0 : -1;
}

int16_t Pcx256::Save(const char* filename, int16_t x1, int16_t y1, int16_t x2, int16_t y2, const uint8_t* screen) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // A rectangle reaching off the page would read memory that is not the page's.
  if (x1 < 0 || y1 < 0 || x2 >= kScreenWidth || y2 >= kScreenHeight) return -1;
  const std::unique_ptr<uint8_t[]> buffer = NewBuffer();
  if (!buffer) return -1;
  // Written beside the target and renamed over it when complete, so a failure never loses
  // the file that was there.
  pc::ReplacingFile out(filename);
  if (!out.is_open()) return -1;
  MakeHeader(x1, y1, x2, y2);
  MakeFooter();
  if (!out.write(&header, sizeof header)) return -1;
  BlockWriter writer(out, buffer.get());
  for (int y = y1; y <= y2; ++y) {
    if (!EncodeRow(screen + y * kScreenWidth + x1, x2 - x1 + 1, writer)) return -1;
  }
  if (!writer.Flush() || !out.write(&footer, sizeof footer) || !out.commit()) return -1;
  return 0;
}

void Pcx256::MakeHeader(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  std::memset(&header, 0, sizeof header);
  header.maker = kMaker;
  header.version = 5;
  header.code = 1;
  header.bpp = 8;
  header.x1 = x1;
  header.y1 = y1;
  header.x2 = x2;
  header.y2 = y2;
  header.hres = static_cast<int16_t>(x2 - x1 + 1);
  header.vres = static_cast<int16_t>(y2 - y1 + 1);
  header.vmode = 0x13;
  header.nplanes = 1;
  header.bpl = header.hres;
  header.palinfo = 1;
}

void Pcx256::MakeFooter() {
  footer.id = kFooterId;
  GetPalette(palette, 0, 256);
  for (size_t i = 0; i < sizeof footer.pal; ++i) footer.pal[i] = static_cast<uint8_t>(palette[i] << 2);
}

}  // namespace wormpit
