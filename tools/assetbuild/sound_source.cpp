/*
 * Turns a text recipe into 8-bit samples in two steps, with a SoundRecipe passed between them.
 * parse_sound reads the lines, hands those that begin with a layer kind to layer(), and rejects
 * values the synthesis could not work with, such as a pitch of 0. synthesize then adds the layers
 * into one mix of doubles, working out pitch, envelope and filters anew at each sample, and scales
 * the sum at the end. One noise generator runs through the noise and voice layers in recipe order,
 * so reordering or lengthening one of them changes the noise in those that follow.
 */
#include "tools/assetbuild/sound_source.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

namespace assets {

// Needs at least one point and points above 0, since it works by ratios; contour() ensures both.
// For 100>200>50 at 0.75 the position is 1.5, halfway along segment 1: 200 * (50/200)^0.5 = 100.
double Contour::at(double fraction) const {
  if (points.size() == 1) return points[0];
  const double position = std::clamp(fraction, 0.0, 1.0) * static_cast<double>(points.size() - 1);
  // At fraction 1 the position is the last point, which has no successor; the cap stays on the
  // last segment with f = 1, which gives that point.
  const size_t segment = std::min(static_cast<size_t>(position), points.size() - 2);
  const double f = position - static_cast<double>(segment);
  return points[segment] * std::pow(points[segment + 1] / points[segment], f);
}

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// ---- parsing ------------------------------------------------------------------------------

Contour contour(const SourceText& source, const SourceLine& line, const std::string& word) {
  Contour c;
  size_t start = 0;
  while (true) {
    const size_t arrow = word.find('>', start);
    // On the last point arrow is npos, and substr clips the huge count to the end of the word. An
    // empty point, as in '190>', fails in real().
    const double v = source.real(line, word.substr(start, arrow - start));
    // Contour::at divides by points, and the harmonic loops of the renderers end only because k *
    // f grows.
    if (v <= 0) source.fail(line, "'" + word + "': every point must be above 0");
    c.points.push_back(v);
    if (arrow == std::string::npos) break;
    start = arrow + 1;
  }
  return c;
}

double non_negative(const SourceText& source, const SourceLine& line, const std::string& word) {
  const double v = source.real(line, word);
  if (v < 0) source.fail(line, "'" + word + "' must not be negative");
  return v;
}

SoundLayer::Wave wave(const SourceText& source, const SourceLine& line, const std::string& word) {
  static const std::map<std::string, SoundLayer::Wave> waves = {{"sine", SoundLayer::Wave::sine},
                                                                {"square", SoundLayer::Wave::square},
                                                                {"saw", SoundLayer::Wave::saw},
                                                                {"triangle", SoundLayer::Wave::triangle}};
  const auto w = waves.find(word);
  if (w == waves.end()) source.fail(line, "'" + word + "' is not a wave (sine, square, saw, triangle)");
  return w->second;
}

// "freq/bandwidth", the frequency possibly a glide.
Formant formant(const SourceText& source, const SourceLine& line, const std::string& word) {
  const size_t slash = word.find('/');
  if (slash == std::string::npos) source.fail(line, "formant '" + word + "' needs /BANDWIDTH");
  Formant f;
  f.frequency = contour(source, line, word.substr(0, slash));
  f.bandwidth = source.real(line, word.substr(slash + 1));
  if (f.bandwidth <= 0) source.fail(line, "formant '" + word + "': the bandwidth must be above 0");
  return f;
}

// Walks the words as keys with their values, leaving i on the last word used. A key given twice
// keeps its last value, except that formants add up. Checks that need the whole line, such as a
// missing pitch, wait until the loop is over.
SoundLayer layer(const SourceText& source, const SourceLine& line) {
  SoundLayer l;
  const std::string& kind = line.words[0];
  l.kind = kind == "tone" ? SoundLayer::Kind::tone : kind == "noise" ? SoundLayer::Kind::noise : SoundLayer::Kind::voice;
  const std::vector<std::string>& w = line.words;
  for (size_t i = 1; i < w.size(); ++i) {
    const std::string& key = w[i];
    // Takes words as long as they hold a slash, so the list needs no end mark: 'formants
    // 310>290/70 760/90 breath 0.1' stops at breath.
    if (key == "formants") {
      if (l.kind != SoundLayer::Kind::voice) source.fail(line, "only a voice has formants");
      while (i + 1 < w.size() && w[i + 1].find('/') != std::string::npos) l.formants.push_back(formant(source, line, w[++i]));
      if (l.formants.empty()) source.fail(line, "formants: none given");
      continue;
    }
    if (i + 1 >= w.size()) source.fail(line, "'" + key + "' needs a value");
    const std::string& value = w[++i];
    const bool tone = l.kind == SoundLayer::Kind::tone, noise = l.kind == SoundLayer::Kind::noise;
    if (key == "at") {
      l.at = non_negative(source, line, value);
    } else if (key == "for") {
      l.length = non_negative(source, line, value);
    } else if (key == "amp") {
      l.amp = non_negative(source, line, value);
    } else if (key == "attack") {
      l.attack = non_negative(source, line, value);
    } else if (key == "decay") {
      l.decay = non_negative(source, line, value);
    } else if (key == "release") {
      l.release = std::max(0.004, non_negative(source, line, value));
    } else if ((key == "freq" && tone) || (key == "pitch" && !tone && !noise)) {
      l.frequency = contour(source, line, value);
    } else if (key == "wave" && tone) {
      l.wave = wave(source, line, value);
    } else if (key == "vibrato" && !noise) {
      l.vibrato_rate = non_negative(source, line, value);
      if (i + 1 >= w.size()) source.fail(line, "vibrato needs RATE and DEPTH");
      l.vibrato_depth = non_negative(source, line, w[++i]);
    } else if (key == "centre" && noise) {
      l.centre = contour(source, line, value);
    } else if (key == "width" && noise) {
      l.width = non_negative(source, line, value);
    } else if (key == "breath" && !tone && !noise) {
      l.breath = non_negative(source, line, value);
    } else {
      source.fail(line, "'" + key + "' does not belong to a " + kind + " layer");
    }
  }
  if (l.kind != SoundLayer::Kind::noise && l.frequency.points.empty()) {
    source.fail(line, std::string("a ") + kind + (l.kind == SoundLayer::Kind::tone ? " needs freq" : " needs pitch"));
  }
  // Without a centre the noise stays white and width is not used; with one, BandPass divides by
  // width.
  if (l.kind == SoundLayer::Kind::noise && !l.centre.points.empty() && l.width <= 0) {
    source.fail(line, "a noise band needs a width above 0");
  }
  if (l.kind == SoundLayer::Kind::voice && l.formants.empty()) source.fail(line, "a voice needs formants");
  return l;
}

// ---- synthesis ----------------------------------------------------------------------------

// The generator of the noise layers: the same recipe gives the same samples everywhere.
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed) {}
  double next() {  // -1 to 1
    // Unsigned arithmetic wraps at 32 bits, the modulus of this linear congruential generator. Its
    // low bits repeat in short cycles, so only the top 24 are used: 0 gives -1, and all ones just
    // under 1.
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<double>(state_ >> 8) / 8388608.0 - 1.0;
  }

 private:
  uint32_t state_;
};

// A two-pole resonance of unity gain at 0 Hz: the formants of a voice, one after the other.
class Resonator {
 public:
  // The poles lie at radius exp(-pi * bandwidth / rate); a wider bandwidth pulls them inward and
  // the ringing dies sooner. The coefficients are worked out on each call because the frequency
  // may glide.
  double run(double x, double frequency, double bandwidth, double rate) {
    const double c = -std::exp(-kTwoPi * bandwidth / rate);
    const double b = 2 * std::exp(-std::numbers::pi * bandwidth / rate) * std::cos(kTwoPi * frequency / rate);
    // For a constant input y settles where y * (1 - b - c) = a * x, so this a makes the gain at 0
    // Hz exactly 1.
    const double a = 1 - b - c;
    const double y = a * x + b * y1_ + c * y2_;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

 private:
  double y1_ = 0, y2_ = 0;
};

// A band-pass of 0 dB at its centre, for bands of noise.
class BandPass {
 public:
  double run(double x, double centre, double width, double rate) {
    // The cap keeps w0 below pi; beyond it the sine, and alpha with it, turns negative and the
    // filter becomes unstable.
    const double w0 = kTwoPi * std::min(centre, 0.49 * rate) / rate;
    const double q = std::max(0.1, centre / width);
    const double alpha = std::sin(w0) / (2 * q);
    const double a0 = 1 + alpha;
    const double y = (alpha * x - alpha * x2_ + 2 * std::cos(w0) * y1_ - (1 - alpha) * y2_) / a0;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

 private:
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// The parts multiply, so in a short layer they overlap: with length 0.004, attack 0.002, release
// 0.004 and no decay the gain peaks at 0.5, at t = 0.002.
double envelope(const SoundLayer& l, double t, double length) {
  double e = l.attack > 0 ? std::min(1.0, t / l.attack) : 1.0;
  if (l.decay > 0 && t > l.attack) e *= std::exp(-(t - l.attack) / l.decay);
  const double left = length - t;
  if (left < l.release) e *= std::max(0.0, left / l.release);
  return e;
}

// Harmonic k of a band-limited wave, with a gentle fade below the Nyquist limit so a glide
// does not switch harmonics on and off audibly.
double harmonic_weight(SoundLayer::Wave wave, int k, double frequency, double rate) {
  const double limit = 0.45 * rate;
  const double f = frequency * k;
  if (f >= limit) return 0;
  // The fade runs from 0.35 to 0.45 of the rate: at a rate of 8000 a harmonic at 3200 gets (3600 -
  // 3200) / 800 = 0.5.
  const double fade = std::min(1.0, (limit - f) / (0.1 * rate));
  switch (wave) {
    case SoundLayer::Wave::sine:
      return k == 1 ? 1.0 : 0.0;
    case SoundLayer::Wave::square:
      return k % 2 == 1 ? fade / k : 0.0;
    case SoundLayer::Wave::saw:
      return fade / k;
    case SoundLayer::Wave::triangle:
      // k / 2 is whole-number division, so the sign alternates over the odd harmonics: 1, -1/9,
      // 1/25 for k = 1, 3, 5, before the fade.
      return k % 2 == 1 ? fade * ((k / 2) % 2 == 0 ? 1.0 : -1.0) / (k * k) : 0.0;
  }
  return 0;
}

double pitch_at(const SoundLayer& l, double t, double length) {
  double f = l.frequency.at(length > 0 ? t / length : 0);
  // A semitone is a twelfth of an octave: depth 1 swings 440 Hz between about 415.3 and 466.2.
  if (l.vibrato_depth > 0) f *= std::pow(2.0, l.vibrato_depth * std::sin(kTwoPi * l.vibrato_rate * t) / 12);
  return f;
}

void render_tone(const SoundLayer& l, double length, int rate, std::vector<double>& out, size_t first) {
  double phase = 0;
  const size_t count = static_cast<size_t>(length * rate);
  for (size_t n = 0; n < count && first + n < out.size(); ++n) {
    const double t = static_cast<double>(n) / rate;
    const double f = pitch_at(l, t, length);
    double v = 0;
    // Stops at the limit where harmonic_weight returns 0. Low pitches cost more: at a rate of
    // 8000, 110 Hz sums 32 harmonics and 1000 Hz only 3.
    for (int k = 1; k * f < 0.45 * rate; ++k) v += harmonic_weight(l.wave, k, f, rate) * std::sin(k * phase);
    out[first + n] += l.amp * envelope(l, t, length) * v;
    // The phase is summed step by step so that a glide stays continuous. Wrapping at 2 pi leaves
    // sin(k * phase) unchanged because k is whole.
    phase = std::fmod(phase + kTwoPi * f / rate, kTwoPi);
  }
}

void render_noise(const SoundLayer& l, double length, int rate, Noise& noise, std::vector<double>& out, size_t first) {
  BandPass band;
  const size_t count = static_cast<size_t>(length * rate);
  for (size_t n = 0; n < count && first + n < out.size(); ++n) {
    const double t = static_cast<double>(n) / rate;
    double v = noise.next();
    if (!l.centre.points.empty()) v = band.run(v, l.centre.at(t / length), l.width, rate);
    out[first + n] += l.amp * envelope(l, t, length) * v;
  }
}

// A sung vowel: a pulse-like source (all harmonics, falling 6 dB an octave) with breath noise,
// shaped by the formants in series.
void render_voice(const SoundLayer& l, double length, int rate, Noise& noise, std::vector<double>& out, size_t first) {
  std::vector<Resonator> resonators(l.formants.size());
  double phase = 0;
  const size_t count = static_cast<size_t>(length * rate);
  for (size_t n = 0; n < count && first + n < out.size(); ++n) {
    const double t = static_cast<double>(n) / rate;
    const double fraction = t / length;
    const double f = pitch_at(l, t, length);
    double source = 0;
    for (int k = 1; k * f < 0.45 * rate; ++k) source += harmonic_weight(SoundLayer::Wave::saw, k, f, rate) * std::sin(k * phase);
    // The noise is drawn even when breath is 0, so changing breath does not shift the noise of
    // later layers.
    source += l.breath * noise.next();
    double v = source;
    for (size_t i = 0; i < l.formants.size(); ++i) {
      v = resonators[i].run(v, l.formants[i].frequency.at(fraction), l.formants[i].bandwidth, rate);
    }
    out[first + n] += l.amp * envelope(l, t, length) * v;
    phase = std::fmod(phase + kTwoPi * f / rate, kTwoPi);
  }
}

}  // namespace

SoundRecipe parse_sound(const SourceText& source) {
  SoundRecipe recipe;
  for (const SourceLine& line : source.lines()) {
    const std::string& key = line.words[0];
    if (key == "tone" || key == "noise" || key == "voice") {
      recipe.layers.push_back(layer(source, line));
      continue;
    }
    if (line.words.size() != 2) source.fail(line, "expected: " + key + " VALUE");
    if (key == "duration") {
      recipe.duration = source.real(line, line.words[1]);
      if (recipe.duration < 0.1 || recipe.duration > 1.5) source.fail(line, "a sound lasts 0.1 to 1.5 seconds");
    } else if (key == "peak") {
      recipe.peak = source.real(line, line.words[1]);
      if (recipe.peak <= 0 || recipe.peak > 1) source.fail(line, "the peak lies above 0 and at most 1");
    } else if (key == "seed") {
      recipe.seed = static_cast<uint32_t>(source.integer(line, line.words[1], 0, 0x7FFFFFFF));
    } else {
      source.fail(line, "'" + key + "' is not a sound setting or layer (duration, peak, seed, tone, noise, voice)");
    }
  }
  // 0 can only mean that the line is missing, since the range check above rejects it.
  if (recipe.duration == 0) source.fail("no duration");
  if (recipe.layers.empty()) source.fail("no layers");
  // Checked last because duration may stand below the layers. It keeps duration - at above 0 in
  // synthesize, where the length becomes an unsigned sample count.
  for (const SoundLayer& l : recipe.layers) {
    if (l.at >= recipe.duration) source.fail("a layer starts after the end of the sound");
  }
  return recipe;
}

std::vector<uint8_t> synthesize(const SoundRecipe& recipe, int rate) {
  const size_t count = static_cast<size_t>(std::lround(recipe.duration * rate));
  std::vector<double> mix(count, 0.0);
  Noise noise(recipe.seed);
  for (const SoundLayer& l : recipe.layers) {
    // A layer without 'for', or one that outlasts the sound, ends with the sound. Glide and
    // release follow this cut length: 'at 0.3 for 0.5' in a sound of 0.6 is rendered as 0.3 long.
    const double length = l.length < 0 ? recipe.duration - l.at : std::min(l.length, recipe.duration - l.at);
    const size_t first = static_cast<size_t>(std::lround(l.at * rate));
    switch (l.kind) {
      case SoundLayer::Kind::tone:
        render_tone(l, length, rate, mix, first);
        break;
      case SoundLayer::Kind::noise:
        render_noise(l, length, rate, noise, mix, first);
        break;
      case SoundLayer::Kind::voice:
        render_voice(l, length, rate, noise, mix, first);
        break;
    }
  }
  double loudest = 0;
  for (double v : mix) loudest = std::max(loudest, std::abs(v));
  // Only the sum is scaled, so amp counts relative to the other layers: a lone layer sounds the
  // same at 0.4 and at 1. A silent mix gets gain 0 and comes out as 128 throughout.
  const double gain = loudest > 0 ? recipe.peak / loudest : 0;
  std::vector<uint8_t> samples(count);
  for (size_t i = 0; i < count; ++i) {
    // With peak 0.9 the loudest sample becomes 128 + 114.3, so 242, or 128 - 114.3, so 14. The
    // lower bound is 1 rather than 0, which leaves 127 steps on both sides of the rest level.
    samples[i] = static_cast<uint8_t>(std::clamp(std::lround(128 + 127 * gain * mix[i]), 1L, 255L));
  }
  return samples;
}

}  // namespace assets
