/*
 * Runs two recursive filters one sample per step() call, each carrying its past inputs and outputs
 * along, so one object serves one signal and samples must come in order.
 */
#include "wormpit/pc/sound/output_filter.h"

#include <cmath>
#include <numbers>

#include "wormpit/pc/bus.h"

namespace pc {

namespace {
constexpr float kRest = 1e-6f;
// About 5 Hz at the output rate.
constexpr float kDcPole = 0.99937f;
}  // namespace

LowPass::LowPass(double cutoff_hz) {
  const double w = 2.0 * std::numbers::pi * cutoff_hz / static_cast<double>(kOutputRate);
  const double alpha = std::sin(w) / (2.0 * std::numbers::sqrt2 / 2.0);  // Q = 1 / sqrt 2
  const double cosw = std::cos(w);
  const double a0 = 1.0 + alpha;
  // A steady input passes at gain 1: b0 + b1 + b2 and 1 + a1 + a2 both equal 2 (1 - cos w) / a0.
  b0_ = static_cast<float>((1.0 - cosw) / 2.0 / a0);
  b1_ = static_cast<float>((1.0 - cosw) / a0);
  b2_ = b0_;
  a1_ = static_cast<float>(-2.0 * cosw / a0);
  a2_ = static_cast<float>((1.0 - alpha) / a0);
}

float LowPass::step(float x) {
  const float y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
  x2_ = x1_;
  x1_ = x;
  y2_ = y1_;
  y1_ = y;
  return y;
}

bool LowPass::at_rest() const {
  return x1_ == 0 && x2_ == 0 && std::fabs(y1_) < kRest && std::fabs(y2_) < kRest;
}

float DcBlock::step(float x) {
  // A jump from 0 to 1 gives 1, then 0.99937, then about 0.99874.
  const float y = x - x1_ + kDcPole * y1_;
  x1_ = x;
  y1_ = y;
  return y;
}

bool DcBlock::at_rest() const { return x1_ == 0 && std::fabs(y1_) < kRest; }

}  // namespace pc
