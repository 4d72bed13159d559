// The FM voice driver: the chip's 18 operators and 9 channels as numbered voices (9 melodic,
// or 6 melodic and 5 percussion), a shadow copy of every operator's parameters so that a
// change rewrites only the registers it touches, note numbers with pitch bend at 1/16
// semitone, and a volume per voice.
//
// No locks: the driver must never be entered twice at once. The score player calls it from
// the music clock's interrupt, and from the program only while that cannot run.
#pragma once

#include <cstdint>

namespace wormpit {

// ---- constant tables ----
extern const int8_t offsetSlot[18];    // register offset of each operator slot
extern const int8_t carrierSlot[18];   // 1 carrier, 0 modulator
extern const int8_t voiceMSlot[18];    // voice (and channel) of a slot, melodic mode
extern const int8_t voicePSlot[18];    // voice of a slot, percussive mode
extern const uint8_t slotMVoice[9][2];   // slots of each voice, melodic mode
extern const uint8_t slotPVoice[11][2];  // percussive mode; 255: no second slot
extern const uint8_t percMasks[5];       // register 0BDh bits of percussion voices 6 to 10
extern const int8_t pianoParamsOp0[14];
extern const int8_t pianoParamsOp1[14];
extern const int8_t bdOpr0[14];
extern const int8_t bdOpr1[14];
extern const int8_t sdOpr[14];
extern const int8_t tomOpr[14];
extern const int8_t cymbOpr[14];
extern const int8_t hhOpr[14];
// F-numbers at block 0 in sixteenths of a semitone from the C of 32.70 Hz; entries that
// would reach 1024 hold half the value minus 1024 (their low 10 bits are the F-number one
// block higher).
extern const int16_t fNumTable[12][16];
extern const uint8_t noteOctave[96];
extern const uint8_t noteInOctave[96];

// ---- driver state ----
extern uint16_t genAddr;
extern int16_t pitchRange;
extern int16_t modeWaveSel;
extern int8_t percBits;
extern int8_t voiceNote[9];
extern int8_t voiceKeyOn[9];
extern uint16_t vPitchBend[9];
extern int8_t bxRegister[9];
extern int8_t lVoiceVolume[11];
extern uint16_t modeVoices;
extern int8_t paramSlot[18][14];
extern int8_t amDepth, vibDepth, noteSel, percussion;

// Parameter indexes of paramSlot.
enum SlotParam : uint8_t {
  prmKsl = 0,
  prmMulti = 1,
  prmFeedback = 2,
  prmAttack = 3,
  prmSustainLevel = 4,
  prmSustaining = 5,
  prmDecay = 6,
  prmRelease = 7,
  prmLevel = 8,
  prmAm = 9,
  prmVibrato = 10,
  prmKsr = 11,
  prmFm = 12,
  prmWave = 13,
};

// ---- entry points ----
// Sets the base port, detects the chip, then resets chip and driver; 1 when a chip answered.
int16_t SoundColdInit(uint16_t port);
void SoundWarmInit();
void SetMode(int16_t mode);  // 0 melodic, otherwise percussive
void SetWaveSel(int8_t state);
void SetPitchRange(uint16_t range);  // clamped to 1 to 12
void SetGParam(int16_t amDepthOn, int16_t vibDepthOn, int16_t noteSelOn);
// A timbre record: 28 words, parameters 0-12 of the first and of the second operator, then
// the two wave selects; only the low bytes count.
void SetVoiceTimbre(uint16_t voice, const uint16_t* timbre);
void SetVoiceVolume(uint16_t voice, uint16_t volume);  // 0 to 127
void SetVoicePitch(uint16_t voice, uint16_t bend);     // 0 to 3FFFh, 8192 none
void NoteOn(uint16_t voice, int16_t pitch);            // 60 is middle C
void NoteOff(uint16_t voice);
int16_t BoardInstalled();

// ---- internal operations ----
void InitSlotParams();
void SetSlotParam(uint8_t slot, const uint16_t* params, uint16_t wave);
void SetCharSlotParam(uint8_t slot, const int8_t* params, int8_t wave);
// Parameters 0-13 of a slot, or 14-17 for AM depth, vibrato depth, note select, percussion.
// Slots from 18 on, and other parameter numbers, change nothing.
void SetASlotParam(uint8_t slot, uint8_t param, int8_t value);
void SndSetPrm(uint8_t slot, uint8_t param);
void SndSetAllPrm(uint8_t slot);
void SndSKslLevel(uint8_t slot);
void SndSAVEK(uint8_t slot);
void SndSFeedFm(uint8_t slot);
void SndSAttDecay(uint8_t slot);
void SndSSusRelease(uint8_t slot);
void SndWaveSelect(uint8_t slot);
void SndSAmVibRhythm();
void SndSNoteSel();
void UpdateFNums(uint16_t voice);
void SndOutput(uint8_t reg, uint8_t value);
// Writes the frequency registers of a voice; returns the value written to 0B0h + voice.
int8_t SetFreq(uint16_t voice, int16_t note, uint16_t bend, int8_t keyOn);

}  // namespace wormpit
