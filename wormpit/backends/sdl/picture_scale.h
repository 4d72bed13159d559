// The picture scaled into a window's 32-bit pixels, each window pixel the picture pixel under
// it: a picture row is converted through the colour table once, into the first window row it
// covers, and copied to the others.
#pragma once

#include <bitset>
#include <cstdint>
#include <vector>

#include "wormpit/host/host.h"

namespace pc {

// Window rows [first, end) of the picture's area.
struct RowSpan {
  int first, end;
};

// The window rows [first, end) that picture row `row` covers in an area `height` rows tall:
// window row r shows picture row r * 200 / height (empty where the area has fewer rows).
RowSpan window_rows(int row, int height);

class PictureScaler {
 public:
  // The area the picture fills: `width` x `height` window pixels.
  void resize(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }

  // Draws picture `rows` of `pixels` (colour numbers) through `palette` (the window's pixel
  // value of each colour) into the area at `area`, whose rows are `pitch` bytes apart. Returns
  // the window rows drawn, adjoining ones joined, top first.
  std::vector<RowSpan> draw(const uint8_t* pixels, const uint32_t* palette,
                            const std::bitset<kPictureHeight>& rows, uint8_t* area, int pitch) const;

 private:
  int width_ = 0, height_ = 0;
  std::vector<uint16_t> columns_;  // the picture column under each window column
};

}  // namespace pc
