#include "wormpit/pc/sound/fm_core.h"

#include <algorithm>
#include <cmath>

namespace pc {

namespace {

constexpr uint8_t kKeyVoice = 1;  // the voice's key-on bit in B0h-B8h
constexpr uint8_t kKeyDrum = 2;   // a percussion bit in BDh

constexpr uint16_t kSilent = 0x1FF;  // the envelope's bottom: 96 dB down
// The noise generator's state after a reset, and what a 1 shifted out feeds back.
constexpr uint32_t kNoiseSeed = 0x306600;
constexpr uint32_t kNoiseFeedback = 0x400181;
constexpr int kNoiseBits = 23;

// The noise generator is linear over the bits of its state: a step is one matrix, 2^k steps
// are its 2^k-th power, kept as the images of the 23 single bits, so any number of steps
// takes at most 23 of them.
struct NoiseJumps {
  std::array<std::array<uint32_t, kNoiseBits>, 64> powers{};
  static uint32_t apply(const std::array<uint32_t, kNoiseBits>& matrix, uint32_t state) {
    uint32_t out = 0;
    for (int bit = 0; bit < kNoiseBits; ++bit) {
      if (state & (1u << bit)) out ^= matrix[bit];
    }
    return out;
  }
  NoiseJumps() {
    for (int bit = 0; bit < kNoiseBits; ++bit) {
      const uint32_t state = 1u << bit;
      powers[0][bit] = (state >> 1) ^ ((state & 1) ? kNoiseFeedback : 0);
    }
    for (size_t k = 1; k < powers.size(); ++k) {
      for (int bit = 0; bit < kNoiseBits; ++bit) powers[k][bit] = apply(powers[k - 1], powers[k - 1][bit]);
    }
  }
  uint32_t advance(uint32_t state, uint64_t steps) const {
    for (size_t k = 0; steps != 0; ++k, steps >>= 1) {
      if (steps & 1) state = apply(powers[k], state);
    }
    return state;
  }
};
const NoiseJumps kNoiseJumps;

// A rest ends with its last samples made in full, which brings every operator's output and
// the outputs the mix takes a sample late up to date.
constexpr int64_t kRestTail = 2;
// A modulator with feedback carries its last two outputs along even at rest: the feedback can
// move its phase across the half-wave where the output's sign turns. Over this many samples
// before the tail, nearly any phase forgets where those outputs started.
constexpr int64_t kFeedbackWindow = 1024;
// The vibrato moves on every 1,024 samples, changing the phase steps.
constexpr int64_t kVibratoStretch = 0x400;

// The multiplier field as twice the factor (½, 1, 2, ... 10, 10, 12, 12, 15, 15).
constexpr std::array<uint8_t, 16> kMultiple2x{1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};

// Key-scale level for the top four F-number bits, in steps of 0.75 dB, an octave above block
// 7; each block below takes 6 dB off.
constexpr std::array<uint8_t, 16> kKeyScaleLevel{0, 32, 40, 45, 48, 51, 53, 55, 56, 58, 59, 60, 61, 62, 63, 64};
// The field's slopes (none, 3, 1.5 and 6 dB an octave) as shifts of the 6 dB one.
constexpr std::array<uint8_t, 4> kKeyScaleShift{8, 1, 2, 0};

// Which of eight envelope-counter steps advance the envelope, by the rate's low two bits.
constexpr std::array<std::array<uint8_t, 8>, 4> kRateSteps{{
    {0, 1, 0, 1, 0, 1, 0, 1},
    {0, 1, 0, 1, 1, 1, 0, 1},
    {0, 1, 1, 1, 0, 1, 1, 1},
    {0, 1, 1, 1, 1, 1, 1, 1},
}};

// At rates 52-59 the steps of 1 or 2 (2 or 4) that double, by the rate's low two bits.
constexpr std::array<std::array<uint8_t, 8>, 4> kFastRateDoubles{{
    {0, 0, 0, 0, 0, 0, 0, 0},
    {1, 1, 0, 0, 0, 0, 0, 0},
    {1, 1, 0, 0, 1, 1, 0, 0},
    {1, 1, 1, 1, 1, 1, 0, 0},
}};

// How an envelope rate (0-63) advances with the counter: nothing while any `mask` bit of the
// counter is set, else the step for the counter's next three bits above `shift`; never at
// the rates below 4 (`still`).
struct RateSteps {
  uint16_t mask = 0;
  uint8_t shift = 0;
  bool still = true;
  std::array<uint8_t, 8> steps{};
};

constexpr std::array<RateSteps, 64> make_rate_table() {
  std::array<RateSteps, 64> table{};
  for (int rate = 4; rate < 64; ++rate) {
    const int high = rate >> 2, low = rate & 3;
    RateSteps& r = table[rate];
    r.still = false;
    for (int i = 0; i < 8; ++i) {
      if (high == 15) {
        r.steps[i] = 4;
      } else if (high >= 13) {
        r.steps[i] = static_cast<uint8_t>((1 << (high - 13)) << kFastRateDoubles[low][i]);
      } else {
        // Rates below 52 step by one, on some of every eight counts of a counter bit that
        // halves with each rate down.
        r.shift = static_cast<uint8_t>(12 - high);
        r.mask = static_cast<uint16_t>((1 << r.shift) - 1);
        r.steps[i] = kRateSteps[low][i];
      }
    }
  }
  return table;
}
constexpr std::array<RateSteps, 64> kRates = make_rate_table();

// The chip's two ROMs, spread out for the four waveforms: for each 10-bit phase the log-sine
// attenuation (-log2 of the sine in 1/256 units; kMuted where the waveform is silent) with
// the sign in the top bit, and for each low byte of an attenuation the linear value 2^-x at
// the top octave (an 11-bit mantissa, doubled).
constexpr uint16_t kNegative = 0x8000;
constexpr uint16_t kMuted = 0x1000;

struct Tables {
  std::array<std::array<uint16_t, 1024>, 4> waves{};
  std::array<uint16_t, 256> exponent{};
  Tables() {
    const double pi = std::acos(-1.0);
    std::array<uint16_t, 256> log_sine{};
    for (int i = 0; i < 256; ++i) {
      log_sine[i] = static_cast<uint16_t>(std::lround(-std::log2(std::sin((i + 0.5) * pi / 512.0)) * 256.0));
      const int mantissa = static_cast<int>(std::lround((std::exp2((255 - i) / 256.0) - 1.0) * 1024.0));
      exponent[i] = static_cast<uint16_t>((mantissa | 0x400) << 1);
    }
    for (int phase = 0; phase < 1024; ++phase) {
      const uint16_t rising = log_sine[phase & 0xFF];
      const uint16_t quarter = (phase & 0x100) ? log_sine[~phase & 0xFF] : rising;
      const bool second_half = phase & 0x200;
      waves[0][phase] = static_cast<uint16_t>(quarter | (second_half ? kNegative : 0));  // sine
      waves[1][phase] = second_half ? kMuted : quarter;                                   // half sine
      waves[2][phase] = quarter;                                                          // both halves up
      waves[3][phase] = (phase & 0x100) ? kMuted : rising;                                // rising quarters
    }
  }
};
const Tables kTables;

// An attenuation (envelope, fixed attenuation and tremolo) as the waveform value adds it, at
// most the envelope's bottom: there the exponent table's values shift out to nothing and
// only the sign is left.
constexpr uint16_t attenuation_of(int sum) { return static_cast<uint16_t>(std::min(sum, int{kSilent}) << 3); }

// An operator's output: its waveform at the phase (the top ten bits of the sum of its phase
// and its modulation) at an attenuation.
inline int16_t sound_at(const uint16_t* wave, uint32_t phase, uint16_t attenuation) {
  const uint16_t value = wave[phase & 0x3FF];
  const int level = (value & ~kNegative) + attenuation;
  const int linear = kTables.exponent[level & 0xFF] >> (level >> 8);
  return static_cast<int16_t>((value & kNegative) ? ~linear : linear);
}

constexpr int slot_of_offset(uint8_t offset) { return (offset >> 3) * 6 + (offset & 7); }
constexpr std::array<uint8_t, 18> kVoiceOfSlot{0, 1, 2, 0, 1, 2, 3, 4, 5, 3, 4, 5, 6, 7, 8, 6, 7, 8};
constexpr int voice_of_slot(int slot) { return kVoiceOfSlot[slot]; }
constexpr std::array<uint8_t, 9> kModulatorOfVoice{0, 1, 2, 6, 7, 8, 12, 13, 14};
constexpr int modulator_of(int voice) { return kModulatorOfVoice[voice]; }

// The percussion operators: bass drum in voice 6, hi-hat and snare drum in voice 7,
// tom-tom and top cymbal in voice 8.
constexpr int kBassDrum[] = {12, 15};
constexpr int kHiHat = 13;
constexpr int kTomTom = 14;
constexpr int kSnare = 16;
constexpr int kCymbal = 17;

constexpr int stage_index(FmSynthesizer::Stage stage) { return static_cast<int>(stage); }

// How many of the counter values c0 .. c0 + samples - 1 end a period (are period - 1 modulo it).
constexpr int64_t periods_ending(int64_t c0, int64_t samples, int64_t period) {
  return (c0 + samples) / period - c0 / period;
}

}  // namespace

FmChipCore::FmChipCore() { reset(); }

void FmChipCore::reset() {
  ops_ = {};
  voices_ = {};
  clocks_ = {};
  deep_tremolo_ = deep_vibrato_ = percussion_ = note_select_ = false;
  noise_ = kNoiseSeed;
}

FmSynthesizer::OperatorState FmChipCore::operator_state(int slot) const {
  const Operator& op = ops_[slot];
  return {op.phase, op.envelope, op.stage, op.output};
}

bool FmChipCore::at_rest() const {
  return std::all_of(ops_.begin(), ops_.end(),
                     [](const Operator& op) { return op.key == 0 && op.envelope >= kSilent; });
}

void FmChipCore::write(uint8_t index, uint8_t value) {
  const uint8_t group = index & 0xE0;
  switch (group) {
    case 0x00:
      // The voices' key scales take the new note select at their next F-number write.
      if (index == 0x08) note_select_ = value & 0x40;
      return;
    case 0x20:
    case 0x40:
    case 0x60:
    case 0x80:
    case 0xE0: {
      const uint8_t offset = index & 0x1F;
      if (offset < 0x16 && (offset & 7) < 6) write_operator(slot_of_offset(offset), group, value);
      return;
    }
    case 0xA0:
      if (index == 0xBD) {
        write_percussion(value);
      } else if ((index & 0x0F) < kVoices) {
        write_voice(index & 0x0F, index & 0xF0, value);
      }
      return;
    case 0xC0:
      if (index < 0xD0 && (index & 0x0F) < kVoices) write_voice(index & 0x0F, 0xC0, value);
      return;
    default:
      return;
  }
}

void FmChipCore::write_operator(int slot, uint8_t group, uint8_t value) {
  Operator& op = ops_[slot];
  switch (group) {
    case 0x20:
      op.tremolo = value & 0x80;
      op.vibrato = value & 0x40;
      op.sustaining = value & 0x20;
      op.key_scale_rate = value & 0x10;
      op.multiple = value & 0x0F;
      update_phase_step(slot);
      update_rates(slot);
      break;
    case 0x40:
      op.key_scale_level = value >> 6;
      op.total_level = value & 0x3F;
      update_fixed_attenuation(slot);
      break;
    case 0x60:
      op.attack = value >> 4;
      op.decay = value & 0x0F;
      update_rates(slot);
      break;
    case 0x80:
      op.sustain_level = value >> 4;
      op.release = value & 0x0F;
      op.sustain_attenuation = static_cast<uint16_t>(op.sustain_level == 15 ? 0x1F0 : op.sustain_level << 4);
      update_rates(slot);
      break;
    case 0xE0:
      op.waveform = value & 0x03;
      break;
  }
}

void FmChipCore::write_voice(int voice, uint8_t group, uint8_t value) {
  Voice& v = voices_[voice];
  const int mod = modulator_of(voice);
  switch (group) {
    case 0xA0:
      v.fnumber = static_cast<uint16_t>((v.fnumber & 0x300) | value);
      update_key_scale(voice);
      break;
    case 0xB0:
      v.fnumber = static_cast<uint16_t>((v.fnumber & 0xFF) | ((value & 0x03) << 8));
      v.block = (value >> 2) & 7;
      update_key_scale(voice);
      if (value & 0x20) {
        key_on(mod, kKeyVoice);
        key_on(mod + 3, kKeyVoice);
      } else {
        key_off(mod, kKeyVoice);
        key_off(mod + 3, kKeyVoice);
      }
      break;
    case 0xC0:
      v.feedback = (value >> 1) & 7;
      v.additive = value & 1;
      break;
  }
}

void FmChipCore::write_percussion(uint8_t value) {
  deep_tremolo_ = value & 0x80;
  const bool deep_vibrato = value & 0x40;
  if (deep_vibrato != deep_vibrato_) {
    deep_vibrato_ = deep_vibrato;
    for (int slot = 0; slot < kOperators; ++slot) update_phase_step(slot);
  }
  percussion_ = value & 0x20;
  struct Drum {
    uint8_t bit;
    int slot;
  };
  static constexpr Drum kDrums[] = {{0x10, kBassDrum[0]}, {0x10, kBassDrum[1]}, {0x08, kSnare},
                                    {0x04, kTomTom},      {0x02, kCymbal},      {0x01, kHiHat}};
  for (const Drum& d : kDrums) {
    if (percussion_ && (value & d.bit)) {
      key_on(d.slot, kKeyDrum);
    } else {
      key_off(d.slot, kKeyDrum);
    }
  }
}

void FmChipCore::update_key_scale(int voice) {
  Voice& v = voices_[voice];
  v.key_scale = static_cast<uint8_t>((v.block << 1) | ((v.fnumber >> (note_select_ ? 8 : 9)) & 1));
  for (int slot : {modulator_of(voice), modulator_of(voice) + 3}) {
    update_fixed_attenuation(slot);
    update_rates(slot);
    update_phase_step(slot);
  }
}

void FmChipCore::update_fixed_attenuation(int slot) {
  Operator& op = ops_[slot];
  const Voice& v = voices_[voice_of_slot(slot)];
  const int level = (kKeyScaleLevel[v.fnumber >> 6] << 2) - ((8 - v.block) << 5);
  const int key_scale = std::max(level, 0) >> kKeyScaleShift[op.key_scale_level];
  op.fixed_attenuation = static_cast<uint16_t>((op.total_level << 2) + key_scale);
}

void FmChipCore::update_rates(int slot) {
  Operator& op = ops_[slot];
  const uint8_t key_scale = voices_[voice_of_slot(slot)].key_scale;
  const int scale = op.key_scale_rate ? key_scale : key_scale >> 2;
  auto effective = [&](uint8_t field) {
    return static_cast<uint8_t>(field == 0 ? 0 : std::min(field * 4 + scale, 63));
  };
  op.rate[stage_index(Stage::attack)] = effective(op.attack);
  op.rate[stage_index(Stage::decay)] = effective(op.decay);
  op.rate[stage_index(Stage::sustain)] = op.sustaining ? 0 : effective(op.release);
  op.rate[stage_index(Stage::release)] = effective(op.release);
}

// The phase advances by (F-number << block) / 2 times the multiplier a sample; vibrato moves
// the F-number by up to its top three bits (halved without deep vibrato), in eight steps.
void FmChipCore::update_phase_step(int slot) {
  Operator& op = ops_[slot];
  const Voice& v = voices_[voice_of_slot(slot)];
  int fnumber = v.fnumber;
  if (op.vibrato) {
    int range = (fnumber >> 7) & 7;
    if ((clocks_.vibrato_position & 3) == 0) {
      range = 0;
    } else if (clocks_.vibrato_position & 1) {
      range >>= 1;
    }
    if (!deep_vibrato_) range >>= 1;
    fnumber += (clocks_.vibrato_position & 4) ? -range : range;
  }
  const uint32_t base = (static_cast<uint32_t>(fnumber) << v.block) >> 1;
  op.phase_step = (base * kMultiple2x[op.multiple]) >> 1;
}

void FmChipCore::key_on(int slot, uint8_t source) {
  Operator& op = ops_[slot];
  if (op.key == 0) {
    op.stage = Stage::attack;
    op.phase = 0;
    // At the top attack rates the envelope jumps to full level at the key-on and decays
    // from the next sample.
    if (op.rate[stage_index(Stage::attack)] >= 60) {
      op.envelope = 0;
      op.stage = Stage::decay;
    }
  }
  op.key |= source;
}

void FmChipCore::key_off(int slot, uint8_t source) {
  Operator& op = ops_[slot];
  if (op.key == 0) return;
  op.key &= static_cast<uint8_t>(~source);
  if (op.key == 0) op.stage = Stage::release;
}

// One sample's envelope step, at the envelope counter's value `counter`.
void FmChipCore::step_envelope(Operator& op, uint16_t counter) {
  if (op.stage == Stage::rest) return;
  const RateSteps& r = kRates[op.rate[stage_index(op.stage)]];
  const int step = (counter & r.mask) ? 0 : r.steps[(counter >> r.shift) & 7];
  int level = op.envelope;
  switch (op.stage) {
    case Stage::attack:
      // The step after the one that reached full level turns to the decay.
      if (level == 0) {
        op.stage = Stage::decay;
      } else {
        level = std::max(level + (((~level) * step) >> 3), 0);
      }
      break;
    case Stage::decay:
      if (level >= op.sustain_attenuation) {
        op.stage = Stage::sustain;
      } else {
        level += step;
      }
      break;
    case Stage::sustain:
    case Stage::release:
      // The last step may pass the bottom; the next one stops there.
      if (level >= kSilent) {
        level = kSilent;
        op.stage = Stage::rest;
      } else {
        level += step;
      }
      break;
    case Stage::rest:
      break;
  }
  op.envelope = static_cast<uint16_t>(level);
}

// Whether the envelope's next sample changes it even where its rate makes no step: a stage
// that has reached its end turns then.
bool FmChipCore::stage_ends(const Operator& op) {
  switch (op.stage) {
    case Stage::attack:
      return op.envelope == 0;
    case Stage::decay:
      return op.envelope >= op.sustain_attenuation;
    case Stage::sustain:
    case Stage::release:
      return op.envelope >= kSilent;
    case Stage::rest:
      break;
  }
  return false;
}

// The samples from the one at `counter` to the next at which the envelope's rate can step
// (0 when it can at that one); kChunk when it never does.
int FmChipCore::samples_to_step(const Operator& op, int counter) {
  if (op.stage == Stage::rest) return kChunk;
  const RateSteps& r = kRates[op.rate[stage_index(op.stage)]];
  if (r.still) return kChunk;
  return -counter & r.mask;
}

// The attenuation the operator sounds at in each sample of the chunk: its envelope before
// that sample's step, its fixed attenuation and the tremolo. Between the steps of its rate an
// envelope that does not turn holds its level, so only the samples that can change it are
// stepped.
void FmChipCore::run_envelope(Operator& op, int samples, std::array<uint16_t, kChunk>& attenuation) {
  auto hold = [&](int from, int to) {
    const int level = op.envelope + op.fixed_attenuation;
    if (op.tremolo) {
      for (int i = from; i < to; ++i) attenuation[i] = attenuation_of(level + tremolo_[i]);
    } else {
      std::fill(attenuation.begin() + from, attenuation.begin() + to, attenuation_of(level));
    }
  };
  const int first = clocks_.counter;
  for (int i = 0; i < samples;) {
    hold(i, i + 1);
    step_envelope(op, static_cast<uint16_t>(first + i));
    ++i;
    if (i < samples && !stage_ends(op)) {
      const int next = std::min(samples, i + samples_to_step(op, first + i));
      hold(i, next);
      i = next;
    }
  }
}

// The three operators that sound noise and fixed pitches in percussion mode take their phase
// from phase bits of the hi-hat and the cymbal (as far as they have stepped in this sample)
// and the noise generator's low bit.
uint16_t FmChipCore::rhythm_phase(int slot) const {
  const uint32_t hat = ops_[kHiHat].phase >> 9;
  const uint32_t cymbal = ops_[kCymbal].phase >> 9;
  const uint32_t noise = noise_ & 1;
  const uint32_t ring = (((hat >> 2) ^ (hat >> 7)) & 1) | ((hat >> 3) & 1) | (((cymbal >> 3) ^ (cymbal >> 5)) & 1);
  switch (slot) {
    case kHiHat:
      return static_cast<uint16_t>((ring << 9) | ((ring ^ noise) ? 0xD0 : 0x34));
    case kSnare: {
      const uint32_t bit8 = (hat >> 8) & 1;
      return static_cast<uint16_t>((bit8 << 9) | ((bit8 ^ noise ^ 1) << 8));
    }
    default:  // the cymbal
      return static_cast<uint16_t>((ring << 9) | 0x100);
  }
}

// In percussion mode the four operators of voices 7 and 8 sound unmodulated, without
// feedback; all but the tom-tom on phases of their own making.
bool FmChipCore::drum(int voice) const { return percussion_ && voice >= 7; }

// A voice through the chunk: the modulator with its feedback, then the carrier on the
// modulator's output (none when additive), into the mix.
template <FmChipCore::VoiceMix mix, bool additive>
void FmChipCore::run_voice(int voice, int samples) {
  const int slot = modulator_of(voice);
  Operator& mod = ops_[slot];
  Operator& car = ops_[slot + 3];
  const uint16_t* mod_wave = kTables.waves[mod.waveform].data();
  const uint16_t* car_wave = kTables.waves[car.waveform].data();
  const uint16_t* mod_attenuation = attenuation_[slot].data();
  const uint16_t* car_attenuation = attenuation_[slot + 3].data();
  const uint8_t feedback = voices_[voice].feedback;
  const int feedback_shift = 9 - feedback;
  const int feedback_mask = feedback ? -1 : 0;
  const uint32_t mod_step = mod.phase_step, car_step = car.phase_step;
  uint32_t mod_phase = mod.phase, car_phase = car.phase;
  int previous = mod.previous_output, mod_out = mod.output, car_out = car.output;
  for (int i = 0; i < samples; ++i) {
    mod_phase += mod_step;
    const int modulation = ((previous + mod_out) >> feedback_shift) & feedback_mask;
    previous = mod_out;
    mod_out = sound_at(mod_wave, (mod_phase >> 9) + modulation, mod_attenuation[i]);
    car_phase += car_step;
    if constexpr (mix == VoiceMix::late) mix_[i] += car_out + (additive ? mod_out : 0);
    if constexpr (mix == VoiceMix::bass_drum) mix_[i] += 2 * car_out;
    car_out = sound_at(car_wave, (car_phase >> 9) + (additive ? 0 : mod_out), car_attenuation[i]);
    if constexpr (mix == VoiceMix::direct) mix_[i] += car_out + (additive ? mod_out : 0);
  }
  mod.phase = mod_phase;
  car.phase = car_phase;
  mod.previous_output = static_cast<int16_t>(previous);
  mod.output = static_cast<int16_t>(mod_out);
  car.output = static_cast<int16_t>(car_out);
}

template <FmChipCore::VoiceMix mix>
void FmChipCore::run_voice(int voice, int samples) {
  if (voices_[voice].additive) {
    run_voice<mix, true>(voice, samples);
  } else {
    run_voice<mix, false>(voice, samples);
  }
}

// Voices 7 and 8 in percussion mode, sample by sample: the hi-hat and the cymbal share their
// phases with the snare drum, and the noise moves on every sample. Both sound at twice the
// level, their carriers a sample late.
void FmChipCore::run_drums(int samples) {
  for (int i = 0; i < samples; ++i) {
    auto sound = [&](int slot, uint32_t phase) {
      Operator& op = ops_[slot];
      op.output = sound_at(kTables.waves[op.waveform].data(), phase, attenuation_[slot][i]);
    };
    for (int slot : {kHiHat, kTomTom}) {
      ops_[slot].phase += ops_[slot].phase_step;
      ops_[slot].previous_output = ops_[slot].output;
    }
    sound(kHiHat, rhythm_phase(kHiHat));
    sound(kTomTom, ops_[kTomTom].phase >> 9);
    mix_[i] += 2 * (ops_[kHiHat].output + ops_[kSnare].output + ops_[kTomTom].output + ops_[kCymbal].output);
    for (int slot : {kSnare, kCymbal}) {
      ops_[slot].phase += ops_[slot].phase_step;
      sound(slot, rhythm_phase(slot));
    }
    step_noise(1);
  }
}

// The tremolo level of each sample of the chunk: it moves on after every 64th sample.
void FmChipCore::fill_tremolo(int samples) {
  tremolo_[0] = clocks_.tremolo_level;
  uint8_t position = clocks_.tremolo_position;
  for (int i = 1; i < samples; ++i) {
    if (((clocks_.counter + i - 1) & 0x3F) == 0x3F) position = static_cast<uint8_t>((position + 1) % 210);
    tremolo_[i] = tremolo_level_at(position);
  }
}

// The samples of a chunk, within which the vibrato holds. Within a sample nothing passes from
// voice to voice (but among the drums, which share phases and the noise), so each voice is
// made through the whole chunk in turn.
void FmChipCore::render_chunk(int16_t* out, int samples) {
  if (std::any_of(ops_.begin(), ops_.end(), [](const Operator& op) { return op.tremolo; })) fill_tremolo(samples);
  for (int slot = 0; slot < kOperators; ++slot) run_envelope(ops_[slot], samples, attenuation_[slot]);
  std::fill_n(mix_.begin(), samples, 0);
  for (int voice = 0; voice < 6; ++voice) run_voice<VoiceMix::direct>(voice, samples);
  if (percussion_) {
    run_voice<VoiceMix::bass_drum>(6, samples);
    run_drums(samples);
  } else {
    for (int voice = 6; voice < kVoices; ++voice) run_voice<VoiceMix::late>(voice, samples);
    step_noise(samples);
  }
  for (int i = 0; i < samples; ++i) out[i] = static_cast<int16_t>(std::clamp(mix_[i], -32768, 32767));
  skip_clocks(samples);
}

// The clocks of `samples` samples at once.
void FmChipCore::skip_clocks(int64_t samples) {
  if (samples == 0) return;
  const int64_t counter = clocks_.counter;
  clocks_.tremolo_position =
      static_cast<uint8_t>((clocks_.tremolo_position + periods_ending(counter, samples, 0x40)) % 210);
  update_tremolo_level();
  const int64_t vibrato_steps = periods_ending(counter, samples, 0x400);
  if (vibrato_steps != 0) move_vibrato(vibrato_steps);
  clocks_.counter = static_cast<uint16_t>(counter + samples);
}

uint8_t FmChipCore::tremolo_level_at(uint8_t position) const {
  const int triangle = position < 105 ? position : 210 - position;
  return static_cast<uint8_t>(triangle >> (deep_tremolo_ ? 2 : 4));
}

void FmChipCore::update_tremolo_level() { clocks_.tremolo_level = tremolo_level_at(clocks_.tremolo_position); }

void FmChipCore::move_vibrato(int64_t steps) {
  clocks_.vibrato_position = static_cast<uint8_t>((clocks_.vibrato_position + steps) & 7);
  for (int slot = 0; slot < kOperators; ++slot) {
    if (ops_[slot].vibrato) update_phase_step(slot);
  }
}

// A 23-bit shift register that, when its low bit shifts out as 1, feeds it back into bits 22,
// 8, 7 and 0; one step a sample. A jump costs what a few steps do.
void FmChipCore::step_noise(int64_t samples) {
  if (samples > kNoiseBits) {
    noise_ = kNoiseJumps.advance(noise_, static_cast<uint64_t>(samples));
    return;
  }
  for (int64_t i = 0; i < samples; ++i) {
    const bool out = noise_ & 1;
    noise_ >>= 1;
    if (out) noise_ ^= kNoiseFeedback;
  }
}

// While the chip rests every output is the sign of its operator's waveform; the envelope
// counter, the LFOs, the noise and the phases run on, and are advanced here in bulk.
void FmChipCore::rest(int64_t samples) {
  const int64_t made = std::min(samples, kRestTail);
  skip_at_rest(samples - made);
  for (int64_t i = 0; i < made; ++i) generate();
}

FmChipCore::FeedbackTrace FmChipCore::FeedbackTrace::one(int16_t previous, int16_t output) {
  FeedbackTrace trace;
  trace.previous[0] = previous;
  trace.output[0] = output;
  return trace;
}

// Its own pair first, then each pair of the sign outputs of an operator at rest.
FmChipCore::FeedbackTrace FmChipCore::FeedbackTrace::every_start(int16_t previous, int16_t output) {
  return {5, {previous, 0, 0, -1, -1}, {output, 0, -1, 0, -1}};
}

bool FmChipCore::FeedbackTrace::settled() const {
  for (int s = 1; s < starts; ++s) {
    if (previous[s] != previous[0] || output[s] != output[0]) return false;
  }
  return true;
}

void FmChipCore::skip_at_rest(int64_t samples) {
  std::array<bool, kVoices> traced{};
  for (int voice = 0; voice < kVoices; ++voice) traced[voice] = !drum(voice) && voices_[voice].feedback != 0;
  const std::array<Operator, kOperators> start = ops_;
  const Clocks clocks = clocks_;
  // Only the last window is traced from every start a modulator's outputs can have; where
  // they do not all end alike, its whole rest is traced again from where it truly started.
  const std::array<bool, kVoices> unsettled = run_at_rest(samples, std::min(samples, kFeedbackWindow), traced);
  if (std::any_of(unsettled.begin(), unsettled.end(), [](bool u) { return u; })) {
    ops_ = start;
    clocks_ = clocks;
    run_at_rest(samples, samples, unsettled);
  }
  noise_ = kNoiseJumps.advance(noise_, static_cast<uint64_t>(samples));
}

// Runs the phases and the clocks on through `samples` samples, a stretch of steady phase
// steps at a time (the vibrato changes them every 1,024 samples). Over the last `traced`
// samples the feedback modulators of the voices marked follow their phases sample by sample,
// from each possible pair of last outputs when the window is shorter than the rest, else
// from their own. Gives the voices whose starts did not all end alike.
std::array<bool, FmChipCore::kVoices> FmChipCore::run_at_rest(int64_t samples, int64_t traced,
                                                              const std::array<bool, kVoices>& voices) {
  const bool from_every_start = traced < samples;
  std::array<FeedbackTrace, kVoices> traces{};
  for (int voice = 0; voice < kVoices; ++voice) {
    const Operator& op = ops_[modulator_of(voice)];
    traces[voice] = from_every_start ? FeedbackTrace::every_start(op.previous_output, op.output)
                                      : FeedbackTrace::one(op.previous_output, op.output);
  }
  skip_phases(samples - traced);
  for (int64_t left = traced; left > 0;) {
    const int64_t stretch = std::min<int64_t>(left, kVibratoStretch - (clocks_.counter & (kVibratoStretch - 1)));
    for (int voice = 0; voice < kVoices; ++voice) {
      if (voices[voice]) trace_feedback(voice, stretch, traces[voice]);
    }
    skip_stretch(stretch);
    left -= stretch;
  }
  std::array<bool, kVoices> unsettled{};
  for (int voice = 0; voice < kVoices; ++voice) {
    if (!voices[voice] || traced == 0) continue;
    Operator& op = ops_[modulator_of(voice)];
    unsettled[voice] = !traces[voice].settled();
    op.previous_output = traces[voice].previous[0];
    op.output = traces[voice].output[0];
  }
  return unsettled;
}

// The phases and the clocks through `samples` samples. A round of the vibrato (its eight
// positions, a stretch each) adds the same to a phase every time: after one round made
// stretch by stretch, the whole rounds left are added at once.
void FmChipCore::skip_phases(int64_t samples) {
  constexpr int64_t kRound = 8 * kVibratoStretch;
  while (samples > 0) {
    if ((clocks_.counter & (kVibratoStretch - 1)) == 0 && samples >= 2 * kRound) {
      std::array<uint32_t, kOperators> before{};
      for (int slot = 0; slot < kOperators; ++slot) before[slot] = ops_[slot].phase;
      skip_phases(kRound);
      const int64_t rounds = samples / kRound - 1;
      for (int slot = 0; slot < kOperators; ++slot) {
        ops_[slot].phase += (ops_[slot].phase - before[slot]) * static_cast<uint32_t>(rounds);
      }
      skip_clocks(rounds * kRound);
      samples -= (rounds + 1) * kRound;
      continue;
    }
    const int64_t stretch = std::min<int64_t>(samples, kVibratoStretch - (clocks_.counter & (kVibratoStretch - 1)));
    skip_stretch(stretch);
    samples -= stretch;
  }
}

// Samples within one stretch of the vibrato: every phase step holds.
void FmChipCore::skip_stretch(int64_t samples) {
  for (Operator& op : ops_) op.phase += op.phase_step * static_cast<uint32_t>(samples);
  skip_clocks(samples);
}

// Follows a feedback modulator at rest through the next `samples` samples, which keep its
// phase step.
void FmChipCore::trace_feedback(int voice, int64_t samples, FeedbackTrace& trace) const {
  const Operator& op = ops_[modulator_of(voice)];
  const int shift = 9 - voices_[voice].feedback;
  uint32_t phase = op.phase;
  for (int64_t i = 0; i < samples; ++i) {
    phase += op.phase_step;
    for (int s = 0; s < trace.starts; ++s) {
      const int feedback = (trace.previous[s] + trace.output[s]) >> shift;
      trace.previous[s] = trace.output[s];
      trace.output[s] = sound_at(kTables.waves[op.waveform].data(), (phase >> 9) + feedback, attenuation_of(kSilent));
    }
  }
}

int16_t FmChipCore::generate() {
  int16_t sample = 0;
  generate_block(&sample, 1);
  return sample;
}

void FmChipCore::generate_block(int16_t* out, size_t count) {
  while (count > 0) {
    const int until_vibrato = static_cast<int>(kVibratoStretch - (clocks_.counter & (kVibratoStretch - 1)));
    const int samples = std::min(static_cast<int>(std::min<size_t>(count, kChunk)), until_vibrato);
    render_chunk(out, samples);
    out += samples;
    count -= static_cast<size_t>(samples);
  }
}

}  // namespace pc
