/*
 * Plays sample blocks through an interrupt handler that sends one byte per tick. Selecting a
 * device allocates the one playback buffer; starting a block copies it there, hooks the clock
 * vector and turns the periodic interrupt on. Each tick then advances `DataPosition` until it
 * reaches `DataSize`, when the handler itself stops playback. A block started meanwhile is mixed
 * into the bytes not yet sent. Buffer, position and size are shared with the handler, so they are
 * changed during playback only with interrupts disabled.
 */
#include "wormpit/voice/voice.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "wormpit/pc/files.h"

namespace wormpit {

std::atomic<uint8_t> machine{0};
std::atomic<uint8_t> state_voice{0};
std::atomic<uint8_t> voc_volume{16};
uint8_t* DataPoint = nullptr;
std::atomic<uint16_t> DataSize{0};
std::atomic<uint16_t> DataPosition{0};
pc::Isr savedRtcVector = nullptr;

namespace {

// Relaxed order makes single loads and stores whole but orders nothing around them; changes to
// several fields of a playing sound depend on pc::disable instead.
constexpr auto kRelaxed = std::memory_order_relaxed;

constexpr uint8_t kVocSignatureFirst = 'C';
constexpr long kVocHeaderSize = 26;
constexpr uint16_t kSmallestCount = 2;

constexpr uint16_t kDspReset = kDspBase + 0x6;
constexpr uint16_t kDspReadData = kDspBase + 0xA;
constexpr uint16_t kDspWrite = kDspBase + 0xC;
constexpr uint16_t kDspReadStatus = kDspBase + 0xE;
constexpr uint8_t kDspDirectOutput = 0x10;
constexpr uint8_t kDspSpeakerOn = 0xD1;
constexpr uint8_t kDspSpeakerOff = 0xD3;
constexpr uint8_t kDspResetAnswer = 0xAA;
constexpr uint16_t kDspPolls = 65535;
constexpr int kDspResetAttempts = 3;

constexpr uint16_t kPitControl = 0x43;
constexpr uint16_t kPitChannel2 = 0x42;
constexpr uint16_t kSystemControl = 0x61;
constexpr uint8_t kChannel2LowByteMode0 = 0x90;
constexpr uint8_t kSpeakerGateAndData = 0x03;

constexpr uint16_t kRtcIndex = 0x70;
constexpr uint16_t kRtcData = 0x71;
constexpr uint16_t kSlavePicMask = 0xA1;
constexpr uint16_t kSlavePic = 0xA0;
constexpr uint16_t kMasterPic = 0x20;
constexpr uint8_t kEndOfInterrupt = 0x20;

// Bytes 1Fh, 40h give 8,000.
uint16_t block_count(const uint8_t* block) { return static_cast<uint16_t>((block[0] << 8) | block[1]); }

bool count_fits(uint16_t count) { return count >= kSmallestCount && count <= kVoiceBufferSize; }

uint8_t mix(uint8_t a, uint8_t b) {
  // 128 is neutral: mixing it with b gives b. Two quiet values go lower (64 and 64 give 32), and
  // 200 with 200 would give 312 and is held at 255.
  return static_cast<uint8_t>(std::min(255, (static_cast<int>(a) * static_cast<int>(b)) / 128));
}

// The write status of the card: bit 7 clear when it takes a byte. A card that never gets
// ready is not waited for without end.
void wait_dsp_ready() {
  for (int i = 0; i < kDspPolls && (pc::inp(kDspWrite) & 0x80); ++i) {
  }
}

void wait_ms(int ms) { pc::wait_until(pc::now() + pc::ms_to_time(ms)); }

pc::Isr handler_for(uint8_t device) {
  switch (device) {
    case 1:
      return pcspeaker;
    case 2:
      return soundblaster;
    default:
      return covox;
  }
}

// One periodic interrupt: the next byte, scaled, to the device; the end of the sound; the
// clock and the controllers acknowledged.
void send_sample(void (*output)(uint8_t)) {
  pc::disable();
  const uint16_t position = DataPosition.load(kRelaxed);
  const uint8_t b = DataPoint[position];
  DataPosition.store(static_cast<uint16_t>(position + 1), kRelaxed);
  // Volume 8 turns 100 into 50; volume 32 turns 200 into 400, held at 255.
  const int scaled = (static_cast<int>(b) * voc_volume.load(kRelaxed)) / 16;
  output(static_cast<uint8_t>(std::min(255, scaled)));
  // The position has already moved on, so the stop comes after the last byte has gone out.
  if (DataPosition.load(kRelaxed) >= DataSize.load(kRelaxed)) voice_stop();
  // Reading register 0Ch clears the clock's interrupt flags; without it no further interrupt would
  // arrive.
  pc::outp(kRtcIndex, 0x0C);
  pc::inp(kRtcData);
  // The clock's line enters the slave controller, which is chained to the master, so both need the
  // end-of-interrupt command.
  pc::outp(kSlavePic, kEndOfInterrupt);
  pc::outp(kMasterPic, kEndOfInterrupt);
  pc::enable();
}

void speaker_output(uint8_t v) {
  // In mode 0 the timer's output drops when a count is loaded and rises once it has run out, so v
  // sets the length of the low phase.
  pc::outp(kPitChannel2, 0);
  pc::outp(kPitChannel2, v);
}

void covox_output(uint8_t v) { pc::outp(kCovoxPort, v); }

}  // namespace

void set_machine(uint8_t device) {
  machine.store(device & 3, kRelaxed);
  switch (machine.load(kRelaxed)) {
    case 0:
      return;
    case 1:
      pc::outp(kPitControl, kChannel2LowByteMode0);
      pc::outp(kSystemControl, pc::inp(kSystemControl) | kSpeakerGateAndData);
      break;
    case 2:
      // Only a card that stays silent is refused; one that answers with an unexpected byte (result
      // 1) is still used.
      if (reset_dsp() < 0) {
        machine.store(0, kRelaxed);
        return;
      }
      wait_dsp_ready();
      pc::outp(kDspWrite, kDspSpeakerOn);
      break;
    default:
      break;
  }
  // The buffer is kept for later calls. If memory runs out, device 0 is selected, so a non-zero
  // device implies a buffer once this returns.
  if (!DataPoint) DataPoint = static_cast<uint8_t*>(std::malloc(kVoiceBufferSize));
  if (!DataPoint) machine.store(0, kRelaxed);
}

uint8_t* read_voc(const char* name) {
  std::FILE* f = pc::open_file(name, "rb");
  if (!f) return nullptr;
  uint8_t* block = nullptr;
  long length = 0;
  if (std::fgetc(f) == kVocSignatureFirst && std::fseek(f, 0, SEEK_END) == 0 && (length = std::ftell(f)) >= 0) {
    // A file of 8,026 bytes gives a count of 8,000. The upper limit also keeps the count within
    // the two bytes stored ahead of the samples.
    const long count = length - kVocHeaderSize;
    if (count >= kSmallestCount && count <= kVoiceBufferSize && std::fseek(f, kVocHeaderSize, SEEK_SET) == 0) {
      block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(count) + 2));
      if (block) {
        block[0] = static_cast<uint8_t>(count >> 8);
        block[1] = static_cast<uint8_t>(count);
        if (std::fread(block + 2, 1, static_cast<size_t>(count), f) != static_cast<size_t>(count)) {
          std::free(block);
          block = nullptr;
        }
      }
    }
  }
  std::fclose(f);
  return block;
}

void voice_play(uint8_t* block) {
  const uint8_t device = machine.load(kRelaxed);
  if (device == 0 || !block) return;
  const uint16_t count = block_count(block);
  if (!count_fits(count)) return;
  const uint8_t* samples = block + 2;
  // Interrupts go off before the state is read, so the handler cannot end the sound between the
  // test and the mixing.
  pc::disable();
  if (state_voice.load(kRelaxed) == 1) {
    multivoice(samples, static_cast<uint16_t>(count - 1));
    pc::enable();
    return;
  }
  pc::enable();
  // While idle no handler reads the buffer, so it is filled with interrupts on. The size is count
  // - 1, as in the mixing path, so the smallest count of 2 still leaves one byte to play.
  DataSize.store(static_cast<uint16_t>(count - 1), kRelaxed);
  std::memcpy(DataPoint, samples, count);
  DataPosition.store(0, kRelaxed);
  state_voice.store(1, kRelaxed);

  pc::disable();
  // The old vector must be saved before it is replaced, and the handler must be in place before
  // the line is unmasked and the periodic interrupt enabled.
  savedRtcVector = pc::getvect(pc::kVectorRtc);
  pc::leaves_screen_alone(handler_for(device));
  pc::setvect(pc::kVectorRtc, handler_for(device));
  // Bit 0 of the slave mask is the clock's line; clearing it lets the interrupt through.
  pc::outp(kSlavePicMask, pc::inp(kSlavePicMask) & ~0x01);
  pc::outp(kRtcIndex, 0x0A);
  pc::outp(kRtcData, 0xA3);  // 32,768 Hz base, rate select 3: 8,192 interrupts a second
  pc::outp(kRtcIndex, 0x0B);
  pc::outp(kRtcData, 0x42);  // periodic interrupt on, 24-hour mode
  pc::enable();
}

void multivoice(const uint8_t* samples, uint16_t count) {
  // With position 100 and size 1,000, 900 bytes remain. A count of 500 is mixed into bytes 100 to
  // 599 and the size stays. A count of 1,200 mixes 900 bytes down to the front and copies 300
  // after them, then restarts at 0 with size 1,200. The front loop never writes ahead of the byte
  // it reads, so moving within one buffer loses nothing.
  const uint16_t position = DataPosition.load(kRelaxed);
  const uint16_t remaining = static_cast<uint16_t>(DataSize.load(kRelaxed) - position);
  if (count <= remaining) {
    for (uint16_t i = 0; i < count; ++i) DataPoint[position + i] = mix(DataPoint[position + i], samples[i]);
    return;
  }
  // The rest of the playing sound moves to the front, mixed with the start of the new one,
  // which then goes on alone.
  for (uint16_t i = 0; i < remaining; ++i) DataPoint[i] = mix(DataPoint[position + i], samples[i]);
  std::memcpy(DataPoint + remaining, samples + remaining, static_cast<size_t>(count - remaining));
  DataPosition.store(0, kRelaxed);
  DataSize.store(count, kRelaxed);
}

void voice_stop() {
  if (state_voice.load(kRelaxed) == 0) return;
  pc::disable();
  if (state_voice.load(kRelaxed) == 0) {  // the last byte went out meanwhile
    pc::enable();
    return;
  }
  // The clock is quietened and its line masked before the old vector returns.
  pc::outp(kRtcIndex, 0x0B);
  pc::outp(kRtcData, 0x02);  // periodic interrupt off, 24-hour mode
  pc::outp(kRtcIndex, 0x0A);
  pc::outp(kRtcData, 0xA6);  // rate select 6: 1,024 Hz
  pc::outp(kSlavePicMask, pc::inp(kSlavePicMask) | 0x01);
  pc::setvect(pc::kVectorRtc, savedRtcVector);
  pc::enable();
  // Cleared last, so a new start that sees 0 saves the restored vector and not this player's own
  // handler.
  state_voice.store(0, kRelaxed);
}

uint8_t voice_condition() { return state_voice.load(kRelaxed); }

void voice_volume(int8_t gain) {
  pc::disable();
  voc_volume.store(gain < 0 ? 0 : static_cast<uint8_t>(gain), kRelaxed);
  pc::enable();
}

void speaker_off() {
  switch (machine.load(kRelaxed)) {
    case 1:
      // Clears just the gate and data bits; the port's other bits are written back as read.
      pc::outp(kSystemControl, pc::inp(kSystemControl) & ~kSpeakerGateAndData);
      break;
    case 2:
      wait_dsp_ready();
      pc::outp(kDspWrite, kDspSpeakerOff);
      break;
    default:
      break;
  }
}

int16_t reset_dsp() {
  for (int attempt = 0; attempt < kDspResetAttempts; ++attempt) {
    pc::outp(kDspReset, 1);
    wait_ms(10);
    pc::outp(kDspReset, 0);
    wait_ms(10);
    for (uint16_t i = 0; i < kDspPolls; ++i) {
      // Status bit 7 says a byte is waiting. The first answer ends the search, right or wrong;
      // only silence leads to another of the three attempts.
      if (pc::inp(kDspReadStatus) & 0x80) return pc::inp(kDspReadData) == kDspResetAnswer ? 0 : 1;
    }
  }
  return -1;
}

void write_data(uint8_t value) {
  // Direct output takes the command afresh for each sample, and the card must be ready before both
  // the command and the value.
  wait_dsp_ready();
  pc::outp(kDspWrite, kDspDirectOutput);
  wait_dsp_ready();
  pc::outp(kDspWrite, value);
}

void pcspeaker() { send_sample(speaker_output); }
void soundblaster() { send_sample(write_data); }
void covox() { send_sample(covox_output); }

}  // namespace wormpit
