/*
 * Stretches or shrinks the marked picture rows to the window by integer lookup, without blending.
 * resize comes before draw, since it sets the height that spans are computed from and the column
 * table that draw reads.
 */
#include "wormpit/backends/sdl/picture_scale.h"

#include <cstring>

namespace pc {

namespace {
// The first window row at or below picture row `row`: the least r with r * 200 / height >= row.
int first_window_row(int row, int height) { return (row * height + kPictureHeight - 1) / kPictureHeight; }
}  // namespace

// One row's end is the next row's first, so spans meet without gap or overlap: at height 480, row
// 0 gives [0, 3) and row 1 [3, 5).
RowSpan window_rows(int row, int height) {
  return {first_window_row(row, height), first_window_row(row + 1, height)};
}

void PictureScaler::resize(int width, int height) {
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  columns_.resize(static_cast<size_t>(width));
  for (int x = 0; x < width; ++x) columns_[static_cast<size_t>(x)] = static_cast<uint16_t>(x * kPictureWidth / width);
}

std::vector<RowSpan> PictureScaler::draw(const uint8_t* pixels, const uint32_t* palette,
                                         const std::bitset<kPictureHeight>& rows, uint8_t* area, int pitch) const {
  std::vector<RowSpan> drawn;
  const size_t row_bytes = static_cast<size_t>(width_) * sizeof(uint32_t);
  for (int row = 0; row < kPictureHeight; ++row) {
    if (!rows.test(static_cast<size_t>(row))) continue;
    const RowSpan span = window_rows(row, height_);
    // At height 100, row 199 gives [100, 100); converting it would write past the area's last row.
    if (span.first == span.end) continue;
    const uint8_t* source = pixels + row * kPictureWidth;
    uint8_t* first = area + static_cast<ptrdiff_t>(span.first) * pitch;
    uint32_t* out = reinterpret_cast<uint32_t*>(first);
    for (size_t x = 0; x < columns_.size(); ++x) out[x] = palette[source[columns_[x]]];
    for (int copy = span.first + 1; copy < span.end; ++copy) {
      std::memcpy(area + static_cast<ptrdiff_t>(copy) * pitch, first, row_bytes);
    }
    // Rows come in ascending order, so only the last span can adjoin this one.
    if (!drawn.empty() && drawn.back().end == span.first) {
      drawn.back().end = span.end;
    } else {
      drawn.push_back(span);
    }
  }
  return drawn;
}

}  // namespace pc
