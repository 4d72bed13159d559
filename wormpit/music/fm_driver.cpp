/*
 * Turns note, volume and timbre requests into register writes for the FM chip. The entry points
 * change the state kept in memory first, and the register writers then build whole register bytes
 * from that state, so nothing has to be read back from the chip. Voices map to operator slots
 * through one of two table sets, picked by `percussion`. Melodic notes sound through the key-on
 * bit of their channel, drums through bits of register 0BDh. SoundColdInit must run first: it sets
 * the port that all writes use, and the reset behind it sets `modeVoices`, without which the
 * timbre and volume calls do nothing.
 */
#include "wormpit/music/fm_driver.h"

#include <algorithm>
#include <iterator>

#include "wormpit/pc/pc.h"

namespace wormpit {

// The offsets skip 6, 7, 14 and 15, so slot 6 sits at offset 8 and its level register is 48h.
const int8_t offsetSlot[18] = {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 16, 17, 18, 19, 20, 21};
const int8_t carrierSlot[18] = {0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 1};
const int8_t voiceMSlot[18] = {0, 1, 2, 0, 1, 2, 3, 4, 5, 3, 4, 5, 6, 7, 8, 6, 7, 8};
// Differs from voiceMSlot only at slots 13 and 17, which become voices 10 and 9. It must stay the
// inverse of slotPVoice, because the level writer goes from slot back to voice to find the volume.
const int8_t voicePSlot[18] = {0, 1, 2, 0, 1, 2, 3, 4, 5, 3, 4, 5, 6, 10, 8, 6, 7, 9};
const uint8_t slotMVoice[9][2] = {{0, 3}, {1, 4}, {2, 5}, {6, 9}, {7, 10}, {8, 11}, {12, 15}, {13, 16}, {14, 17}};
const uint8_t slotPVoice[11][2] = {{0, 3},  {1, 4},    {2, 5},    {6, 9},    {7, 10},  {8, 11},
                                   {12, 15}, {16, 255}, {14, 255}, {17, 255}, {13, 255}};
const uint8_t percMasks[5] = {16, 8, 4, 2, 1};

// The operator presets follow the order of SlotParam. SetCharSlotParam copies only the first 13
// entries and takes the wave as a separate argument, so the last entry is not used.
const int8_t pianoParamsOp0[14] = {1, 1, 3, 15, 5, 0, 1, 3, 15, 0, 0, 0, 1, 0};
const int8_t pianoParamsOp1[14] = {0, 1, 1, 15, 7, 0, 2, 4, 0, 0, 0, 1, 0, 0};
const int8_t bdOpr0[14] = {0, 0, 0, 10, 4, 0, 8, 12, 11, 0, 0, 0, 1, 0};
const int8_t bdOpr1[14] = {0, 0, 0, 13, 4, 0, 6, 15, 0, 0, 0, 0, 1, 0};
const int8_t sdOpr[14] = {0, 12, 0, 15, 11, 0, 8, 5, 0, 0, 0, 0, 0, 0};
const int8_t tomOpr[14] = {0, 4, 0, 15, 11, 0, 7, 5, 0, 0, 0, 0, 0, 0};
const int8_t cymbOpr[14] = {0, 1, 0, 15, 11, 0, 5, 5, 0, 0, 0, 0, 0, 0};
const int8_t hhOpr[14] = {0, 1, 0, 15, 11, 0, 7, 5, 0, 0, 0, 0, 0, 0};

// Entry n = 16 x row + column: 689.765 x 2^(n / 192), rounded; from n = 110 on, half of
// that, rounded, minus 1024.
const int16_t fNumTable[12][16] = {
    {690, 692, 695, 697, 700, 702, 705, 707, 710, 713, 715, 718, 720, 723, 726, 728},
    {731, 733, 736, 739, 741, 744, 747, 749, 752, 755, 758, 760, 763, 766, 769, 771},
    {774, 777, 780, 783, 785, 788, 791, 794, 797, 800, 803, 806, 809, 811, 814, 817},
    {820, 823, 826, 829, 832, 835, 838, 841, 844, 847, 850, 854, 857, 860, 863, 866},
    {869, 872, 875, 879, 882, 885, 888, 891, 895, 898, 901, 904, 908, 911, 914, 917},
    {921, 924, 927, 931, 934, 937, 941, 944, 948, 951, 955, 958, 961, 965, 968, 972},
    {975, 979, 983, 986, 990, 993, 997, 1000, 1004, 1008, 1011, 1015, 1019, 1022, -511, -509},
    {-507, -505, -504, -502, -500, -498, -496, -494, -492, -490, -488, -486, -484, -482, -480, -479},
    {-477, -475, -473, -471, -469, -467, -465, -463, -460, -458, -456, -454, -452, -450, -448, -446},
    {-444, -442, -440, -438, -436, -433, -431, -429, -427, -425, -423, -420, -418, -416, -414, -412},
    {-409, -407, -405, -403, -401, -398, -396, -394, -391, -389, -387, -385, -382, -380, -378, -375},
    {-373, -371, -368, -366, -363, -361, -359, -356, -354, -351, -349, -347, -344, -342, -339, -337},
};

namespace {

constexpr uint16_t kNoBend = 8192;
constexpr uint16_t kMaxBend = 0x3FFF;
constexpr uint8_t kNoSlot = 255;
constexpr int8_t kKeyOn = 0x20;
constexpr uint8_t kBassDrum = 6, kSnareDrum = 7, kTomTom = 8;
constexpr uint8_t kSlotCount = 18;

// The chip's required waits, counted in reads of its slow status port.
constexpr int kReadsAfterSelect = 6;
constexpr int kReadsAfterData = 35;

// Voices 0 to 5 are melodic in both modes; 6 to 8 only while percussion is off.
bool melodic_voice(uint16_t voice) { return (!percussion && voice < 9) || voice < 6; }
bool percussion_voice(uint16_t voice) { return percussion && voice >= 6 && voice <= 10; }

// Does no range check: callers compare the voice with `modeVoices` first, which keeps it inside
// the 9 or 11 rows.
const uint8_t* slots_of(uint16_t voice) { return percussion ? slotPVoice[voice] : slotMVoice[voice]; }

uint8_t voice_of_slot(uint8_t slot) {
  return static_cast<uint8_t>(percussion ? voicePSlot[slot] : voiceMSlot[slot]);
}

uint8_t slot_register(uint8_t base, uint8_t slot) { return static_cast<uint8_t>(base + offsetSlot[slot]); }

// A note number already lowered by 12 as a voice keeps it.
int8_t stored_note(int16_t pitch) { return static_cast<int8_t>(std::clamp<int16_t>(pitch, 0, 127)); }

}  // namespace

const uint8_t noteOctave[96] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2,
    2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5,
    5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7};
const uint8_t noteInOctave[96] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1, 2, 3, 4,
    5, 6, 7, 8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9,
    10, 11, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1, 2,
    3, 4, 5, 6, 7, 8, 9, 10, 11};

uint16_t genAddr = 0;
int16_t pitchRange = 0;
int16_t modeWaveSel = 0;
// Drum key bits now set in register 0BDh. They are kept here because that register also holds the
// depth and mode bits and is written whole.
int8_t percBits = 0;
int8_t voiceNote[9] = {};
int8_t voiceKeyOn[9] = {};
uint16_t vPitchBend[9] = {};
// Last value written to 0B0h + voice, so that NoteOff can drop the key-on bit without changing the
// pitch.
int8_t bxRegister[9] = {};
// Has 11 entries where the note arrays have 9: voices 9 and 10 have a volume of their own but no
// channel of their own.
int8_t lVoiceVolume[11] = {};
uint16_t modeVoices = 0;
int8_t paramSlot[18][14] = {};
int8_t amDepth = 0, vibDepth = 0, noteSel = 0, percussion = 0;

// ---- chip access ----

void SndOutput(uint8_t reg, uint8_t value) {
  // The register number goes to the base port and the value to the port above it. The reads only
  // pass time; without them the chip could miss the value or the next write.
  pc::outp(genAddr, reg);
  pc::inp_repeated(genAddr, kReadsAfterSelect);
  pc::outp(static_cast<uint16_t>(genAddr + 1), value);
  pc::inp_repeated(genAddr, kReadsAfterData);
}

// Detects the chip by its timer: the top three status bits must be clear after the reset, and must
// read 0C0h (interrupt and timer 1 flags) once timer 1 has run out. The last two writes stop the
// timer and clear its flags again.
int16_t BoardInstalled() {
  SndOutput(0x04, 0x60);  // mask both timers
  SndOutput(0x04, 0x80);  // reset the flags
  const uint8_t t1 = pc::inp(genAddr);
  SndOutput(0x02, 0xFF);  // timer 1 runs out after one step
  SndOutput(0x04, 0x21);  // start it
  // 200 reads of waiting for it, then the one whose status counts.
  const uint8_t t2 = pc::inp_repeated(genAddr, 200 + 1);
  SndOutput(0x04, 0x60);
  SndOutput(0x04, 0x80);
  return (t1 & 0xE0) == 0 && (t2 & 0xE0) == 0xC0 ? 1 : 0;
}

// ---- register writers ----

void SndSAVEK(uint8_t slot) {
  const int8_t* p = paramSlot[slot];
  const int value = (p[prmAm] ? 0x80 : 0) + (p[prmVibrato] ? 0x40 : 0) + (p[prmSustaining] ? 0x20 : 0) +
                    (p[prmKsr] ? 0x10 : 0) + (p[prmMulti] & 15);
  SndOutput(slot_register(0x20, slot), static_cast<uint8_t>(value));
}

void SndSKslLevel(uint8_t slot) {
  const int8_t* p = paramSlot[slot];
  const uint8_t voice = voice_of_slot(slot);
  // The parameter and the register both hold attenuation, 0 being loudest, so it is turned into
  // loudness before scaling.
  int level = 63 - (p[prmLevel] & 63);
  // Carriers, modulators that are heard (additive) and one-operator drums follow the
  // volume; a frequency-modulating modulator keeps its level, so timbre stays.
  if (carrierSlot[slot] || p[prmFm] == 0 || (percussion && voice > 6)) {
    // Adding 64 rounds to nearest, so volume 127 leaves each level as it is. At volume 64 a full
    // level of 63 becomes (4032 + 64) / 128 = 32, written as attenuation 31.
    level = (lVoiceVolume[voice] * level + 64) / 128;
  }
  SndOutput(slot_register(0x40, slot), static_cast<uint8_t>((63 - level) | (p[prmKsl] * 64)));
}

void SndSFeedFm(uint8_t slot) {
  // Feedback and connection belong to the channel, not the operator. Only the modulator's copy is
  // written; a carrier's values would overwrite it.
  if (carrierSlot[slot]) return;
  const int8_t* p = paramSlot[slot];
  SndOutput(static_cast<uint8_t>(0xC0 + voiceMSlot[slot]),
            static_cast<uint8_t>((p[prmFeedback] * 2) | (p[prmFm] == 0 ? 1 : 0)));
}

// Attack fills the high four bits and decay the low four: pianoParamsOp0, with 15 and 1, gives
// 0F1h.
void SndSAttDecay(uint8_t slot) {
  const int8_t* p = paramSlot[slot];
  SndOutput(slot_register(0x60, slot), static_cast<uint8_t>((p[prmAttack] * 16) | (p[prmDecay] & 15)));
}

void SndSSusRelease(uint8_t slot) {
  const int8_t* p = paramSlot[slot];
  SndOutput(slot_register(0x80, slot), static_cast<uint8_t>((p[prmSustainLevel] * 16) | (p[prmRelease] & 15)));
}

void SndWaveSelect(uint8_t slot) {
  const int8_t wave = modeWaveSel ? static_cast<int8_t>(paramSlot[slot][prmWave] & 3) : 0;
  SndOutput(slot_register(0xE0, slot), static_cast<uint8_t>(wave));
}

void SndSAmVibRhythm() {
  // Depths, rhythm mode and drum keys share this register, so a change to one must write the
  // others again from the saved state. Rhythm mode with only the bass drum on gives 20h + 10h =
  // 30h.
  const int value = (amDepth ? 0x80 : 0) | (vibDepth ? 0x40 : 0) | (percussion ? 0x20 : 0) | (percBits & 0x1F);
  SndOutput(0xBD, static_cast<uint8_t>(value));
}

void SndSNoteSel() { SndOutput(0x08, noteSel ? 0x40 : 0); }

void SndSetPrm(uint8_t slot, uint8_t param) {
  switch (param) {
    case prmKsl:
    case prmLevel:
      SndSKslLevel(slot);
      break;
    case prmMulti:
    case prmSustaining:
    case prmAm:
    case prmVibrato:
    case prmKsr:
      SndSAVEK(slot);
      break;
    case prmFeedback:
    case prmFm:
      SndSFeedFm(slot);
      break;
    case prmAttack:
    case prmDecay:
      SndSAttDecay(slot);
      break;
    case prmSustainLevel:
    case prmRelease:
      SndSSusRelease(slot);
      break;
    case prmWave:
      SndWaveSelect(slot);
      break;
    default:
      break;
  }
}

void SndSetAllPrm(uint8_t slot) {
  SndSAmVibRhythm();
  SndSNoteSel();
  SndSKslLevel(slot);
  SndSFeedFm(slot);
  SndSAttDecay(slot);
  SndSSusRelease(slot);
  SndSAVEK(slot);
  SndWaveSelect(slot);
}

// ---- operator parameters ----

void SetSlotParam(uint8_t slot, const uint16_t* params, uint16_t wave) {
  // The shadow copy must be filled before SndSetAllPrm, since the register writers take their
  // values from it.
  for (int i = 0; i < 13; ++i) paramSlot[slot][i] = static_cast<int8_t>(params[i] & 0xFF);
  paramSlot[slot][prmWave] = static_cast<int8_t>(wave & 3);
  SndSetAllPrm(slot);
}

void SetCharSlotParam(uint8_t slot, const int8_t* params, int8_t wave) {
  uint16_t words[13];
  for (int i = 0; i < 13; ++i) words[i] = static_cast<uint16_t>(params[i]);
  SetSlotParam(slot, words, static_cast<uint16_t>(wave));
}

void SetASlotParam(uint8_t slot, uint8_t param, int8_t value) {
  if (slot >= kSlotCount) return;  // the chip has 18 operators
  if (param <= prmWave) {
    paramSlot[slot][param] = value;
    SndSetPrm(slot, param);
    return;
  }
  switch (param) {
    case 14:
      amDepth = value;
      SndSAmVibRhythm();
      break;
    case 15:
      vibDepth = value;
      SndSAmVibRhythm();
      break;
    case 16:
      noteSel = value;
      SndSNoteSel();
      break;
    case 17:
      percussion = value;
      SndSAmVibRhythm();
      break;
    default:
      break;
  }
}

void InitSlotParams() {
  // Each slot first gets the piano preset; in percussive mode the six drum slots are then
  // overwritten. `percussion` must already be set, as it also decides which voice's volume scales
  // each level.
  for (uint8_t slot = 0; slot < kSlotCount; ++slot) {
    SetCharSlotParam(slot, carrierSlot[slot] ? pianoParamsOp1 : pianoParamsOp0, 0);
  }
  if (percussion) {
    SetCharSlotParam(12, bdOpr0, 0);
    SetCharSlotParam(15, bdOpr1, 0);
    SetCharSlotParam(16, sdOpr, 0);
    SetCharSlotParam(14, tomOpr, 0);
    SetCharSlotParam(17, cymbOpr, 0);
    SetCharSlotParam(13, hhOpr, 0);
  }
}

// ---- frequency ----

int8_t SetFreq(uint16_t voice, int16_t note, uint16_t bend, int8_t keyOn) {
  // The bend in 1/256 semitone: a full bend reaches pitchRange semitones.
  const int32_t offset = bend == kNoBend ? 0 : ((static_cast<int32_t>(bend) - kNoBend) >> 5) * pitchRange;
  // Adding 8 before the shift rounds to the nearest sixteenth of a semitone. The limit 1535 is 96
  // x 16 - 1, which keeps both the table row and the octave lookup in range.
  const int32_t x = std::clamp<int32_t>((note * 256 + offset + 8) >> 4, 0, 1535);
  const int semitone = x / 16;
  int16_t fnum = fNumTable[noteInOctave[semitone]][x % 16];
  int block = noteOctave[semitone] - 1;
  if (fnum < 0) ++block;  // the entry is already halved for the next block
  // Only positive entries of the lowest octave get here. The chip has no block below 0, so the
  // F-number is halved instead: 690 becomes 345.
  if (block == -1) {
    block = 0;
    fnum = static_cast<int16_t>(fnum >> 1);
  }
  SndOutput(static_cast<uint8_t>(0xA0 + voice), static_cast<uint8_t>(fnum & 0xFF));
  // The two high F-number bits, the block and the key-on bit share one byte. Middle C reaches here
  // as note 48: F-number 690 in block 3, so 0B2h goes to the first register and 2 + 12 + 32 = 2Eh
  // to this one. The mask also turns a negative entry into its true value, -511 into 513.
  const int value = ((fnum >> 8) & 3) + block * 4 + keyOn;
  SndOutput(static_cast<uint8_t>(0xB0 + voice), static_cast<uint8_t>(value));
  return static_cast<int8_t>(value);
}

void UpdateFNums(uint16_t voice) {
  bxRegister[voice] = SetFreq(voice, voiceNote[voice], vPitchBend[voice], voiceKeyOn[voice]);
}

// ---- entry points ----

void SetMode(int16_t mode) {
  if (mode) {
    // Starting pitches for the channels the drums share: the snare's 31 is the tom-tom's 24 plus 7
    // semitones, the same gap that NoteOn keeps.
    voiceNote[kTomTom] = 24;
    vPitchBend[kTomTom] = kNoBend;
    UpdateFNums(kTomTom);
    voiceNote[kSnareDrum] = 31;
    vPitchBend[kSnareDrum] = kNoBend;
    UpdateFNums(kSnareDrum);
  }
  // Must come before InitSlotParams, which loads the drum presets only when this is set.
  percussion = mode ? 1 : 0;
  modeVoices = mode ? 11 : 9;
  percBits = 0;
  InitSlotParams();
  SndSAmVibRhythm();
}

void SetWaveSel(int8_t state) {
  modeWaveSel = state ? 0x20 : 0;
  for (uint8_t slot = 0; slot < kSlotCount; ++slot) SndOutput(slot_register(0xE0, slot), 0);
  SndOutput(0x01, static_cast<uint8_t>(modeWaveSel));
}

void SetPitchRange(uint16_t range) { pitchRange = static_cast<int16_t>(std::clamp<uint16_t>(range, 1, 12)); }

void SetGParam(int16_t amDepthOn, int16_t vibDepthOn, int16_t noteSelOn) {
  amDepth = amDepthOn ? 1 : 0;
  vibDepth = vibDepthOn ? 1 : 0;
  noteSel = noteSelOn ? 1 : 0;
  SndSAmVibRhythm();
  SndSNoteSel();
}

void SoundWarmInit() {
  for (int reg = 0x01; reg <= 0xF5; ++reg) SndOutput(static_cast<uint8_t>(reg), 0);
  SndOutput(0x04, 6);
  for (int voice = 0; voice < 9; ++voice) {
    vPitchBend[voice] = kNoBend;
    voiceKeyOn[voice] = 0;
    voiceNote[voice] = 0;
  }
  // Full volume has to be in place before SetMode, which loads the presets and scales their levels
  // by it.
  std::fill(std::begin(lVoiceVolume), std::end(lVoiceVolume), int8_t{127});
  SetMode(0);
  SetGParam(0, 0, 0);
  SetPitchRange(1);
  SetWaveSel(1);
}

int16_t SoundColdInit(uint16_t port) {
  // The detection already writes through this port. The reset follows whatever the detection
  // found, so the driver state is valid even when the result is 0.
  genAddr = port;
  const int16_t found = BoardInstalled();
  SoundWarmInit();
  return found;
}

void SetVoiceTimbre(uint16_t voice, const uint16_t* timbre) {
  if (voice >= modeVoices) return;
  const uint8_t* slots = slots_of(voice);
  // Words 0 to 12 and word 26 go to the first slot, words 13 to 25 and word 27 to the second. A
  // one-operator drum uses only the first set.
  SetSlotParam(slots[0], timbre, timbre[26]);
  if (slots[1] != kNoSlot) SetSlotParam(slots[1], timbre + 13, timbre[27]);
}

void SetVoiceVolume(uint16_t voice, uint16_t volume) {
  if (voice >= modeVoices) return;
  lVoiceVolume[voice] = static_cast<int8_t>(std::min<uint16_t>(volume, 127));
  const uint8_t* slots = slots_of(voice);
  SndSKslLevel(slots[0]);
  if (slots[1] != kNoSlot) SndSKslLevel(slots[1]);
}

void SetVoicePitch(uint16_t voice, uint16_t bend) {
  // In percussive mode only voices 0 to 6 can bend; the pitch of the other drums comes from the
  // tom-tom's note.
  const uint16_t voices = percussion ? 7 : 9;
  if (voice >= voices) return;
  vPitchBend[voice] = std::min(bend, kMaxBend);
  UpdateFNums(voice);
}

void NoteOn(uint16_t voice, int16_t pitch) {
  // The pitch tables start an octave above note 0, so 60 becomes 48, and notes below 12 all become
  // 0.
  pitch = static_cast<int16_t>(std::max<int16_t>(static_cast<int16_t>(pitch - 12), 0));
  if (melodic_voice(voice)) {
    voiceNote[voice] = stored_note(pitch);
    voiceKeyOn[voice] = kKeyOn;
    UpdateFNums(voice);
    return;
  }
  if (!percussion_voice(voice)) return;
  if (voice == kBassDrum) {
    voiceNote[kBassDrum] = stored_note(pitch);
    UpdateFNums(kBassDrum);
  } else if (voice == kTomTom && stored_note(pitch) != voiceNote[kTomTom]) {
    // The snare drum and hi-hat share a channel that sounds a fifth above the tom-tom.
    voiceNote[kTomTom] = stored_note(pitch);
    voiceNote[kSnareDrum] = stored_note(static_cast<int16_t>(pitch + 7));
    UpdateFNums(kTomTom);
    UpdateFNums(kSnareDrum);
  }
  // The snare, cymbal and hi-hat come straight here, so their pitch argument has no effect. The
  // chip strikes a drum when its bit goes from 0 to 1, so a repeated stroke needs a NoteOff in
  // between.
  percBits = static_cast<int8_t>(percBits | percMasks[voice - 6]);
  SndSAmVibRhythm();
}

void NoteOff(uint16_t voice) {
  if (melodic_voice(voice)) {
    voiceKeyOn[voice] = 0;
    // Block and F-number stay as they were, so the release fades out at the pitch of the note.
    bxRegister[voice] = static_cast<int8_t>(bxRegister[voice] & ~kKeyOn);
    SndOutput(static_cast<uint8_t>(0xB0 + voice), static_cast<uint8_t>(bxRegister[voice]));
    return;
  }
  if (!percussion_voice(voice)) return;
  percBits = static_cast<int8_t>(percBits & ~percMasks[voice - 6]);
  SndSAmVibRhythm();
}

}  // namespace wormpit
