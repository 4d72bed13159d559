// The analogue stages behind the sound devices' outputs: a card's gentle low-pass after a
// DAC, and the coupling capacitor that keeps a steady level from reaching the loudspeaker.
#pragma once

namespace pc {

// Second-order Butterworth low-pass at the output rate.
class LowPass {
 public:
  explicit LowPass(double cutoff_hz);
  float step(float x);
  // True once the output has come to rest at zero for an input of zero.
  bool at_rest() const;

 private:
  float b0_, b1_, b2_, a1_, a2_;
  float x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// First-order high-pass of a few hertz: passes sound, blocks a constant level.
class DcBlock {
 public:
  float step(float x);
  bool at_rest() const;

 private:
  float x1_ = 0, y1_ = 0;
};

}  // namespace pc
