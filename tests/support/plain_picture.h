// A picture of one colour for a backend to present, every row changed.
#pragma once

#include <array>
#include <cstdint>

#include "wormpit/host/host.h"

class PlainPicture {
 public:
  PlainPicture(uint8_t red, uint8_t green, uint8_t blue) : colours_{red, green, blue} {}
  pc::Picture picture() const {
    pc::Picture p{pixels_.data(), colours_.data(), {}};
    p.changed_rows.set();
    return p;
  }

 private:
  std::array<uint8_t, pc::kPictureWidth * pc::kPictureHeight> pixels_{};  // all colour 0
  std::array<uint8_t, 256 * 3> colours_{};
};
