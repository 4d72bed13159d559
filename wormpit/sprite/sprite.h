// Sprites: numbered frames (image blocks with their own sizes) loaded from KOL files, and
// their transparent blits, which skip every byte equal to `keyColor`.
//
// KOL file, little-endian: a 256-byte header (title, id 210, frame count, total image bytes,
// reserved bytes), then one record per frame: image size, width, height (16-bit each) and the
// image bytes, rows top to bottom. An FRM file is one such record on its own.
//
// The editing operations grab rectangles of a page as frames; their corners may come in any
// order, both are included, and they are clamped to the screen. Every edit either takes place
// whole or leaves the sprite as it was. The savers write a temporary file that replaces the
// old one only when it is complete, so a failed save keeps the file that was there.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "wormpit/video/screen.h"

namespace wormpit {

inline constexpr int16_t kKolId = 210;
inline constexpr int kKolHeaderSize = 256;

// The first 256 bytes of a KOL file, byte for byte.
struct SprHeader {
  char title[32] = {};
  int16_t id = 0;
  int16_t frameNum = 0;
  int32_t allFrameSize = 0;
  uint8_t reserved[216] = {};
};

// One frame: `yLen` rows of `xLen` palette indices in `image` (null when it has none).
// A usable frame has xLen >= 1, yLen >= 1 and imageSize >= xLen x yLen image bytes.
struct SprFrame {
  int16_t imageSize = 0;
  int16_t xLen = 0;
  int16_t yLen = 0;
  std::unique_ptr<uint8_t[]> image;
};

class Sprite : public Screen {
 public:
  // Mode 13h, then Init(): no frames, an all-zero header.
  Sprite();
  // Mode 13h and all counters 0, then LoadSpr(file); a failed load leaves no frames.
  explicit Sprite(const char* file);

  // Counters and position to 0, id to 210; the frames are not touched.
  void Init();

  // Replaces the frames with those of a KOL file (the name gets the extension kol).
  // 0 on success, -1 after a message.
  int16_t LoadSpr(const char* file);
  // The same for exactly the path given, for tools handed a path.
  int16_t LoadSprFile(const char* path);

  // ---- editing and saving; 0 on success, -1 (after a message, except for a frame number
  // out of range) on failure ----

  // Writes the sprite as a KOL file (the name gets the extension KOL). The header's title
  // gets its standard text, id, frameNum and allFrameSize; its other bytes are written as held.
  int16_t SaveSpr(const char* file);
  // The same for exactly the path given.
  int16_t SaveSprFile(const char* path);
  // Reads an FRM file into a record (not counted in allFrameSize); on failure the record is
  // left as it was.
  int16_t LoadFrame(const char* file, SprFrame* record);
  int16_t LoadFrame(const char* file, int16_t frameCount);
  // The same for exactly the path given.
  int16_t LoadFrameFile(const char* path, SprFrame* record);
  // Writes a record, a frame of the table, or a rectangle of a page as an FRM file.
  int16_t SaveFrame(const char* file, const SprFrame* record);
  int16_t SaveFrame(const char* file, int16_t frameCount);
  int16_t SaveFrame(const char* file, int16_t x1, int16_t y1, int16_t x2, int16_t y2, const uint8_t* screen);
  // Grabs a rectangle (at most 32,767 pixels) as a new last frame, or as frame frameCount
  // (0 .. frameNum) with the later frames moving up.
  int16_t AddFrame(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const uint8_t* screen);
  int16_t InsFrame(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t frameCount, const uint8_t* screen);
  // Deletes frame `count`; allFrameSize drops by its image size, and frameCount drops by one
  // when the last frame of the table went.
  int16_t DelFrame(int16_t count);

  // Transparent blits of an image block, unclipped (the caller keeps it on the page) and
  // clipped to the clip rectangle. They allocate nothing.
  static void PutSpr(int16_t xx, int16_t yy, int16_t xl, int16_t yl, const uint8_t* data, uint8_t* screen);
  static void PutSprClip(int16_t xx, int16_t yy, int16_t xl, int16_t yl, const uint8_t* data, uint8_t* screen);

  // Frame `frameCount` with its top-left corner at (x, y): transparent, transparent and
  // clipped, opaque and clipped. A frame number outside the table draws nothing.
  void PutSpr(int16_t x, int16_t y, int16_t frameCount, uint8_t* screen) const;
  void PutSprClip(int16_t x, int16_t y, int16_t frameCount, uint8_t* screen) const;
  using Screen::PutImageClip;
  void PutImageClip(int16_t x, int16_t y, int16_t frameCount, uint8_t* screen) const;

  // Position kept for the application; the library never reads it.
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  int16_t id = 0;
  // Records in `frame`.
  int16_t frameNum = 0;
  // Current frame of an editor.
  int16_t frameCount = 0;
  // Sum of the frames' imageSize.
  int32_t allFrameSize = 0;
  SprHeader header;
  std::vector<SprFrame> frame;

 private:
  const SprFrame* FrameAt(int16_t number) const;
  // Empties the frame table after a failed load.
  void DropFrames();
};

}  // namespace wormpit
