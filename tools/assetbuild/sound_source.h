// Sound effects from recipes: layers of tones, filtered noise and sung vowels, each with its
// own start, length and envelope, summed and scaled to a peak level, as 8-bit samples.
//
//   duration 0.6                 # seconds
//   peak 0.9                     # loudest sample, fraction of full scale
//   seed 7                       # start of the noise generator (optional)
//   tone  at 0 for 0.6 freq 1244 amp 1 attack 0.002 decay 0.2 wave sine
//   noise at 0.3 for 0.05 amp 0.4 centre 2500 width 1800
//   voice for 0.35 pitch 190>95 formants 310>290/70 760/90 2300/160 breath 0.1
//
// Values written A>B>C glide through the points in equal steps over the layer's length.
// Envelope: linear attack, then exponential decay with the given time constant (none when
// 0), and a linear release over the layer's last seconds (at least 4 ms, so nothing clicks).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/assetbuild/source_text.h"

namespace assets {

// A value that glides through its points, geometrically (pitches and centres are heard so).
struct Contour {
  std::vector<double> points;
  double at(double fraction) const;
};

struct Formant {
  Contour frequency;
  double bandwidth = 100;
};

struct SoundLayer {
  enum class Kind { tone, noise, voice } kind = Kind::tone;
  enum class Wave { sine, square, saw, triangle } wave = Wave::sine;
  double at = 0;
  double length = -1;  // to the end of the sound when negative
  double amp = 1;
  double attack = 0.002;
  double decay = 0;
  double release = 0.004;
  Contour frequency;   // tone: its pitch; voice: the pitch of the voice
  double vibrato_rate = 0;
  double vibrato_depth = 0;  // semitones
  Contour centre;      // noise: band centre (none: white)
  double width = 0;    // noise: band width in Hz
  std::vector<Formant> formants;
  double breath = 0;   // voice: noise mixed into the source
};

struct SoundRecipe {
  double duration = 0;
  double peak = 0.9;
  uint32_t seed = 1;
  std::vector<SoundLayer> layers;
};

SoundRecipe parse_sound(const SourceText& source);

// The recipe rendered at `rate` samples a second as unsigned 8-bit samples, 128 the rest level.
std::vector<uint8_t> synthesize(const SoundRecipe& recipe, int rate);

}  // namespace assets
