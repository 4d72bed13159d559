// Our own emulation of the OPL2 FM chip (YM3812) in its register-compatible form: 18
// operators in 9 voices, with the percussion section, written from the chip's documented
// behaviour and held against the reference emulator sample for sample.
//
// Per chip sample every operator steps its phase generator (F-number, block, multiplier,
// vibrato) and its envelope generator (attack, decay, sustain, release on the chip's
// envelope counter), then looks up its log-sine table, adds its attenuation (envelope,
// total level, key-scale level, tremolo) and turns the sum back into a linear value through
// the exponent table. Timers and status are the port device's.
//
// What the register fields make of an operator (its phase step, its four envelope rates, its
// fixed attenuation) is worked out when they are written, so a sample costs only the steps.
// Samples are made a chunk at a time between register writes: first each operator's
// attenuation for every sample of the chunk (an envelope holds its level between the steps
// of its rate, which are skipped to), then each voice through the chunk, its two operators'
// phases and outputs kept at hand.
#pragma once

#include <array>
#include <cstdint>

#include "wormpit/pc/sound/fm_synthesizer.h"

namespace pc {

class FmChipCore final : public FmSynthesizer {
 public:
  static constexpr int kOperators = 18;
  static constexpr int kVoices = 9;

  FmChipCore();
  void reset() override;
  void write(uint8_t index, uint8_t value) override;
  int16_t generate() override;
  void generate_block(int16_t* out, size_t count) override;
  bool at_rest() const override;
  void rest(int64_t samples) override;
  OperatorState operator_state(int slot) const override;

 private:
  struct Operator {
    // Register fields.
    bool tremolo = false;
    bool vibrato = false;
    bool sustaining = false;   // envelope type: holds at the sustain level while the key is down
    bool key_scale_rate = false;
    uint8_t multiple = 0;
    uint8_t key_scale_level = 0;
    uint8_t total_level = 0;
    uint8_t attack = 0, decay = 0, sustain_level = 0, release = 0;
    uint8_t waveform = 0;
    // Worked out from the fields.
    uint32_t phase_step = 0;
    std::array<uint8_t, 5> rate{};   // the effective envelope rate (0-63) of each stage
    uint16_t sustain_attenuation = 0;
    uint16_t fixed_attenuation = 0;  // total level and key-scale level
    // State.
    uint32_t phase = 0;
    uint16_t envelope = 0x1FF;
    Stage stage = Stage::rest;
    uint8_t key = 0;           // kKeyVoice and/or kKeyDrum
    int16_t output = 0;
    int16_t previous_output = 0;
  };

  struct Voice {
    uint16_t fnumber = 0;      // 10 bits
    uint8_t block = 0;         // 3 bits
    uint8_t feedback = 0;      // 3 bits
    bool additive = false;     // connection: both operators sound, none modulates
    uint8_t key_scale = 0;     // block and the F-number's top bit (or the next, by note select)
  };

  void write_operator(int slot, uint8_t group, uint8_t value);
  void write_voice(int voice, uint8_t group, uint8_t value);
  void write_percussion(uint8_t value);
  void update_key_scale(int voice);
  void update_fixed_attenuation(int slot);
  void update_rates(int slot);
  void update_phase_step(int slot);
  void key_on(int slot, uint8_t source);
  void key_off(int slot, uint8_t source);
  uint16_t rhythm_phase(int slot) const;
  bool drum(int voice) const;
  // Voices with the same way into the mix: the chip takes its output after the fifteenth
  // operator, so the carriers of voices 6 to 8 reach it a sample late; in percussion mode
  // voice 6 is the bass drum, heard at twice the level through its carrier only.
  enum class VoiceMix { direct, late, bass_drum };
  static constexpr int kChunk = 256;  // the most samples made in one pass
  void render_chunk(int16_t* out, int samples);
  void fill_tremolo(int samples);
  static void step_envelope(Operator& op, uint16_t counter);
  static bool stage_ends(const Operator& op);
  static int samples_to_step(const Operator& op, int counter);
  void run_envelope(Operator& op, int samples, std::array<uint16_t, kChunk>& attenuation);
  template <VoiceMix mix, bool additive>
  void run_voice(int voice, int samples);
  template <VoiceMix mix>
  void run_voice(int voice, int samples);
  void run_drums(int samples);
  uint8_t tremolo_level_at(uint8_t position) const;
  void update_tremolo_level();
  void move_vibrato(int64_t steps);
  void step_noise(int64_t samples);
  void skip_clocks(int64_t samples);

  // A feedback modulator's last two outputs, followed through a rest from one start or from
  // its own and each other pair the rest can leave.
  struct FeedbackTrace {
    int starts = 1;
    std::array<int16_t, 5> previous{}, output{};
    static FeedbackTrace one(int16_t previous, int16_t output);
    static FeedbackTrace every_start(int16_t previous, int16_t output);
    bool settled() const;
  };
  void skip_at_rest(int64_t samples);
  std::array<bool, kVoices> run_at_rest(int64_t samples, int64_t traced, const std::array<bool, kVoices>& voices);
  void skip_phases(int64_t samples);
  void skip_stretch(int64_t samples);
  void trace_feedback(int voice, int64_t samples, FeedbackTrace& trace) const;

  std::array<Operator, kOperators> ops_{};
  std::array<Voice, kVoices> voices_{};
  struct Clocks {
    uint16_t counter = 0;  // the sample counter the envelopes and the LFOs run from
    uint8_t tremolo_position = 0;
    uint8_t tremolo_level = 0;
    uint8_t vibrato_position = 0;
  };
  Clocks clocks_;
  bool deep_tremolo_ = false;
  bool deep_vibrato_ = false;
  bool percussion_ = false;
  bool note_select_ = false;
  uint32_t noise_ = 0;
  // The chunk being made: the tremolo level of each of its samples, each operator's
  // attenuation at each (ready to add to a waveform value) and the mix.
  std::array<uint8_t, kChunk> tremolo_{};
  std::array<std::array<uint16_t, kChunk>, kOperators> attenuation_{};
  std::array<int32_t, kChunk> mix_{};
};

}  // namespace pc
