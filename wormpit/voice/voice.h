// The effects player: VOC files loaded as sample blocks and played one stream at a time at
// 8,192 samples a second from the real-time clock's periodic interrupt, on the PC speaker, the
// sample card's DSP or a parallel-port DAC. A sound started while another plays is mixed into
// the rest of it.
#pragma once

#include <atomic>
#include <cstdint>

#include "wormpit/pc/pc.h"

namespace wormpit {

// Selected output device: 0 none, 1 PC speaker, 2 sample card, 3 parallel-port DAC.
extern std::atomic<uint8_t> machine;
// 1 while a sound plays (the device's handler is on vector 0x70), else 0.
extern std::atomic<uint8_t> state_voice;
// Output gain in sixteenths, 0 to 127: 16 leaves the samples unchanged.
extern std::atomic<uint8_t> voc_volume;
// The playback buffer of kVoiceBufferSize bytes, allocated by `set_machine` for devices 1 to 3.
extern uint8_t* DataPoint;
// Bytes of the buffer to play, and the index of the next byte to send.
extern std::atomic<uint16_t> DataSize;
extern std::atomic<uint16_t> DataPosition;
// What vector 0x70 held before playback began.
extern pc::Isr savedRtcVector;

inline constexpr uint16_t kVoiceBufferSize = 64000;
// The sample card's base port and the DAC of the first parallel port.
inline constexpr uint16_t kDspBase = 0x220;
inline constexpr uint16_t kCovoxPort = 0x378;

// Selects the device (low two bits of `device`) and prepares it; call once, before any sound.
// A sample card that never answers its reset leaves device 0 selected.
void set_machine(uint8_t device);
// Loads a VOC file as a sample block: a 16-bit count N, high byte first, then the N bytes of
// the file from offset 26 on. Null when the file cannot be read, is not a VOC file, or its
// count lies outside 2 to 64,000. The block is one std::malloc allocation owned by the caller
// (release it with std::free).
uint8_t* read_voc(const char* name);
// Starts a sample block, or mixes it into the sound that plays. Nothing without a device, for
// a null block, or for a block whose count lies outside 2 to 64,000.
void voice_play(uint8_t* block);
// Ends playback at once; nothing while idle.
void voice_stop();
// 1 while a sound plays, else 0.
uint8_t voice_condition();
// Sets the gain (a negative one counts as 0), from the next sample on.
void voice_volume(int8_t gain);
// Silences the device at the end of the run (the speaker gate, or the card's speaker).
// Playback is not stopped.
void speaker_off();
// Mixes `count` new samples into the sound that plays; interrupts must be disabled.
void multivoice(const uint8_t* samples, uint16_t count);
// Resets the sample card: 0 when it answered 0AAh, 1 when it answered another byte, -1 when
// it did not answer at all.
int16_t reset_dsp();
// Sends one byte to the sample card's DAC (direct output).
void write_data(uint8_t value);

// The handlers on vector 0x70 while a sound plays; never called directly.
void pcspeaker();
void soundblaster();
void covox();

}  // namespace wormpit
