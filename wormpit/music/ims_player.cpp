#include "wormpit/music/ims_player.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "wormpit/music/fm_driver.h"
#include "wormpit/pc/files.h"

namespace wormpit {

uint8_t* ims_data[kImsPages] = {};
uint32_t byte_size = 0;
uint16_t page_num = 0;
uint16_t page_etc = 0;
uint32_t cur_byte = 0;
int16_t idcode_st = 0;
int16_t d_mode = 0;
int16_t ch_num = 0;
int16_t basic_tempo = 0;
int16_t ins_num = 0;
char* ins_name = nullptr;
uint16_t* ins_data = nullptr;
int16_t cur_vol[11] = {};
std::atomic<int32_t> My_time{0};
std::atomic<bool> ims_playing{false};
std::atomic<uint32_t> ims_loops{0};

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

constexpr long kModeOffset = 58;
constexpr long kLengthOffset = 42;
constexpr long kTempoOffset = 60;
constexpr long kStreamOffset = 71;
constexpr size_t kHeaderSize = kStreamOffset;
constexpr uint32_t kLargestStream = kImsPages * kImsPageSize;
constexpr uint8_t kLoopMark = 0xFC;
constexpr uint8_t kLongDelay = 0xF8;
constexpr uint32_t kLongDelayTicks = 240;
constexpr uint16_t kStartDelay = 10;
// What TimeOut asks for while no score plays: the longest wait the clock has.
constexpr uint16_t kIdleTicks = 0xFFFF;
constexpr int32_t kTempoClock = 298295;  // a quarter of the timer's input clock
constexpr int kVoices = 11;

constexpr long kBankCountOffset = 8;
constexpr long kBankListOffset = 12;
constexpr long kBankDataOffset = 16;
constexpr size_t kBankHeaderSize = 20;
constexpr long kBankRecordSize = 12;
constexpr long kBankNameInRecord = 3;
constexpr long kBankDataRecordSize = 30;
constexpr long kBankTimbreInRecord = 2;

// Ticks of the current pass through the score, so that a score whose delays are all zero
// cannot keep the clock's handler calling TimeOut for ever.
uint32_t g_pass_ticks = 0;
// The stream went back to its start; the next call plays its first event again.
bool g_restart_pending = false;

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) | (static_cast<uint32_t>(p[3]) << 24);
}

// Runs a change with interrupts disabled and puts the flag back as it was.
template <typename Change>
void guarded(Change change) {
  const bool was_enabled = pc::interrupts_enabled();
  pc::disable();
  change();
  if (was_enabled) pc::enable();
}

bool score_loaded() { return ins_name != nullptr; }

void free_score() {
  std::free(ins_data);
  std::free(ins_name);
  ins_data = nullptr;
  ins_name = nullptr;
  for (uint8_t*& page : ims_data) {
    std::free(page);
    page = nullptr;
  }
  byte_size = 0;
  page_num = page_etc = 0;
  ins_num = 0;
}

void stop_time_outs() {
  // TimeOut runs inside the clock's handler, and no handler runs while interrupts are
  // disabled: once they are, no TimeOut is under way, and the flag keeps any later one idle.
  guarded([] { ims_playing.store(false, kRelaxed); });
}

bool read_at(std::FILE* f, long offset, void* out, size_t size) {
  return std::fseek(f, offset, SEEK_SET) == 0 && std::fread(out, 1, size, f) == size;
}

uint64_t file_size(std::FILE* f) {
  if (std::fseek(f, 0, SEEK_END) != 0) return 0;
  const long size = std::ftell(f);
  return size < 0 ? 0 : static_cast<uint64_t>(size);
}

// Reads the score from an open file; an empty string, or what is wrong with it.
std::string read_score(std::FILE* f) {
  uint8_t header[kHeaderSize];
  if (!read_at(f, 0, header, sizeof header)) return "the file is shorter than its 71-byte header";
  const uint8_t mode = header[kModeOffset];
  const uint32_t length = le32(header + kLengthOffset);
  const int16_t tempo = static_cast<int16_t>(le16(header + kTempoOffset));
  if (mode > 1) return "its mode byte is " + std::to_string(mode) + ", neither 0 (melodic) nor 1 (percussive)";
  if (tempo <= 0) return "its basic tempo " + std::to_string(tempo) + " gives no rate";
  if (length == 0) return "its event stream is empty";
  if (length > kLargestStream) {
    return "its event stream of " + std::to_string(length) + " bytes is longer than the " +
           std::to_string(kLargestStream) + " the score pages hold";
  }
  d_mode = mode;
  ch_num = static_cast<int16_t>(d_mode * 2 + 9);
  basic_tempo = tempo;
  byte_size = length;
  page_num = static_cast<uint16_t>(length / kImsPageSize);
  page_etc = static_cast<uint16_t>(length % kImsPageSize);
  for (uint32_t page = 0, offset = 0; offset < length; ++page, offset += kImsPageSize) {
    const size_t size = std::min(kImsPageSize, length - offset);
    ims_data[page] = static_cast<uint8_t*>(std::malloc(size));
    if (!ims_data[page]) return "there is no memory for its event stream";
    if (std::fread(ims_data[page], 1, size, f) != size) return "the file ends inside its event stream";
  }
  uint8_t count_bytes[3];
  if (std::fread(count_bytes, 1, sizeof count_bytes, f) != sizeof count_bytes) {
    return "the file ends before its instrument list";
  }
  const int16_t count = static_cast<int16_t>(le16(count_bytes + 1));
  if (count < 0) return "its instrument count " + std::to_string(count) + " is negative";
  const size_t names = static_cast<size_t>(count);
  ins_name = static_cast<char*>(std::calloc(names * kImsNameSize + 1, 1));
  ins_data = static_cast<uint16_t*>(std::calloc(names * kImsTimbreWords + 1, sizeof(uint16_t)));
  if (!ins_name || !ins_data) return "there is no memory for its instruments";
  if (std::fread(ins_name, 1, names * kImsNameSize, f) != names * kImsNameSize) {
    return "the file ends inside its instrument names";
  }
  for (size_t i = 0; i < names; ++i) {
    char* name = ins_name + i * kImsNameSize;
    if (!std::memchr(name, 0, kImsNameSize)) return "instrument name " + std::to_string(i) + " has no terminator";
    for (char* c = name; *c; ++c) *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  }
  ins_num = count;
  return "";
}

// Compares a score name with a bank name, byte by byte as unsigned bytes up to the bank
// name's terminator, within the 9 bytes a name has: <0, 0 or >0. A bank name that fills
// all 9 bytes without a terminator is those 9 bytes, and matches only a name of the same 9.
int compare_names(const char* score, const uint8_t* bank) {
  for (int i = 0; i < kImsNameSize; ++i) {
    const uint8_t a = static_cast<uint8_t>(score[i]);
    if (a != bank[i]) return a < bank[i] ? -1 : 1;
    if (bank[i] == 0) return 0;
  }
  return 0;
}

struct Bank {
  std::FILE* file;
  const char* name;
  uint16_t count;
  uint32_t list_offset;
  uint32_t data_offset;
  bool faulty = false;

  void report(const std::string& what) {
    if (!faulty) std::printf("\n%s: bad BNK bank: %s\n", name, what.c_str());
    faulty = true;
  }
};

void upper_case(char* name) {
  for (int i = 0; i < kImsNameSize && name[i]; ++i) {
    name[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
  }
}

// Finds the score's instrument `index` in the bank and fills its timbre record.
void find_instrument(Bank& bank, int index) {
  char* wanted = ins_name + index * kImsNameSize;
  int32_t top = 0, bottom = static_cast<int32_t>(bank.count) - 1;
  int32_t mid = bottom / 2;
  bool found = false;
  while (top <= bottom) {
    uint8_t name[kImsNameSize];
    if (!read_at(bank.file, bank.list_offset + kBankRecordSize * mid + kBankNameInRecord, name, sizeof name)) {
      bank.report("its name list lies beyond the end of the file");
      return;
    }
    upper_case(wanted);
    for (uint8_t& c : name) c = static_cast<uint8_t>(std::toupper(c));
    const int order = compare_names(wanted, name);
    if (order == 0) {
      found = true;
      break;
    }
    if (order < 0) {
      bottom = mid - 1;
    } else {
      top = mid + 1;
    }
    mid = (top + bottom) / 2;
  }
  if (!found) return;
  uint8_t index_bytes[2];
  uint8_t timbre[kImsTimbreWords];
  if (!read_at(bank.file, bank.list_offset + kBankRecordSize * mid, index_bytes, sizeof index_bytes)) {
    bank.report("its name list lies beyond the end of the file");
    return;
  }
  const long data = bank.data_offset + kBankDataRecordSize * le16(index_bytes) + kBankTimbreInRecord;
  if (!read_at(bank.file, data, timbre, sizeof timbre)) {
    bank.report("the data of instrument " + std::string(wanted) + " lies beyond the end of the file");
    return;
  }
  uint16_t* record = ins_data + index * kImsTimbreWords;
  for (int i = 0; i < kImsTimbreWords; ++i) record[i] = timbre[i];
}

uint8_t next_byte() { return readmem(cur_byte++); }

// Data bytes of each event type (high nibble of the status byte).
uint32_t data_bytes(uint8_t type) {
  switch (type) {
    case 0x8:
    case 0x9:
    case 0xE:
      return 2;
    case 0xA:
    case 0xC:
      return 1;
    case 0xF:
      return 5;
    default:
      return 0;
  }
}

bool has_voice(uint16_t voice) { return voice < kVoices; }

void play_event(uint8_t status) {
  const uint8_t type = status >> 4;
  const uint16_t voice = status & 0x0F;
  if (cur_byte + data_bytes(type) > byte_size) {
    cur_byte = byte_size;  // cut off by the end of the stream
    return;
  }
  switch (type) {
    case 0x8:
      note1_rt(voice);
      break;
    case 0x9:
      note2_rt(voice);
      break;
    case 0xA:
      vol_rt(voice);
      break;
    case 0xC:
      ins_rt(voice);
      break;
    case 0xE:
      pit_rt(voice);
      break;
    case 0xF:
      tem_rt();
      break;
    default:
      break;  // 0Bh and 0Dh carry nothing
  }
}

// The delay after an event: F8h bytes of 240 ticks each, then one byte added. A loop mark
// after a delay byte, or the end of the stream, goes back to the start.
uint32_t read_delay(bool& looped) {
  uint32_t ticks = 0;
  uint32_t long_steps = 0;
  for (;;) {
    if (cur_byte >= byte_size) {
      cur_byte = 0;
      looped = true;
      return ticks;
    }
    const uint8_t byte = next_byte();
    if (readmem(cur_byte) == kLoopMark) {
      cur_byte = 0;
      looped = true;
    }
    if (byte != kLongDelay) return ticks + byte;
    ticks += kLongDelayTicks;
    // More F8h bytes than the stream holds: a delay that goes round the loop for ever.
    if (++long_steps > byte_size) return ticks;
  }
}

}  // namespace

uint8_t readmem(uint32_t i) {
  if (i >= byte_size) return kLoopMark;
  return ims_data[i / kImsPageSize][i % kImsPageSize];
}

int16_t load_ims(const char* name) {
  if (score_loaded() || byte_size != 0) end_ims();
  std::FILE* f = pc::open_file(name, "rb");
  if (!f) {
    std::printf("\nIMS FILE NOT FOUND !!!");
    std::fflush(stdout);
    return -1;
  }
  const std::string fault = read_score(f);
  std::fclose(f);
  if (fault.empty()) return 0;
  std::printf("\n%s: bad IMS score: %s\n", name, fault.c_str());
  std::fflush(stdout);
  free_score();
  ch_num = 0;
  return -1;
}

int16_t load_bnk(const char* name) {
  if (!name) name = "standard.bnk";
  std::FILE* f = pc::open_file(name, "rb");
  if (!f) return -1;
  uint8_t header[kBankHeaderSize];
  Bank bank{f, name, 0, 0, 0};
  if (read_at(f, 0, header, sizeof header)) {
    bank.count = le16(header + kBankCountOffset);
    bank.list_offset = le32(header + kBankListOffset);
    bank.data_offset = le32(header + kBankDataOffset);
    // Only the structure is checked: records the score does not need may hold anything.
    if (bank.list_offset + static_cast<uint64_t>(kBankRecordSize) * bank.count > file_size(f)) {
      bank.report("its name list lies beyond the end of the file");
    } else {
      for (int i = 0; i < ins_num; ++i) find_instrument(bank, i);
    }
  } else {
    bank.report("the file is shorter than its 20-byte header");
  }
  std::fclose(f);
  std::fflush(stdout);
  return bank.faulty ? -1 : 0;
}

void play_ims() {
  if (!score_loaded()) return;
  stop_time_outs();  // a score that plays already starts again from its beginning
  SoundColdInit(kImsChipPort);
  SetMode(d_mode);
  for (int16_t voice = 0; voice < ch_num; ++voice) {
    cur_vol[voice] = 0;
    NoteOff(static_cast<uint16_t>(voice));
    SetVoiceVolume(static_cast<uint16_t>(voice), 0);
  }
  cur_byte = 0;
  g_pass_ticks = 0;
  g_restart_pending = false;
  guarded([] {
    ims_playing.store(true, kRelaxed);
    StartTimeOut(kStartDelay);
  });
}

void end_ims() {
  stop_time_outs();
  free_score();
  for (int16_t voice = 0; voice < ch_num; ++voice) NoteOff(static_cast<uint16_t>(voice));
  SetClkRate(0);
}

void SetVolume(int16_t volume) {
  const uint16_t v = static_cast<uint16_t>(std::clamp<int16_t>(volume, 1, 127));
  // The driver must not be entered while TimeOut uses it.
  guarded([v] {
    for (int16_t voice = 0; voice < ch_num; ++voice) SetVoiceVolume(static_cast<uint16_t>(voice), v);
  });
}

uint16_t TimeOut() {
  if (!ims_playing.load(kRelaxed)) return kIdleTicks;
  if (g_restart_pending) {
    g_restart_pending = false;
    ims_loops.fetch_add(1, kRelaxed);
  }
  uint8_t status = readmem(cur_byte);
  if (status >= 0x80) {
    ++cur_byte;
    idcode_st = status;
  } else {
    status = static_cast<uint8_t>(idcode_st);
  }
  play_event(status);
  bool looped = false;
  uint32_t ticks = read_delay(looped);
  g_pass_ticks += ticks;
  if (looped) {
    if (g_pass_ticks == 0) ticks = 1;
    g_pass_ticks = 0;
    g_restart_pending = true;
  }
  const uint16_t delay = static_cast<uint16_t>(std::min<uint32_t>(ticks, 0xFFFF));
  My_time.fetch_add(delay, kRelaxed);
  return delay;
}

// ---- event handlers ----

void ins_rt(uint16_t voice) {
  const uint8_t instrument = next_byte();
  if (!has_voice(voice) || instrument >= ins_num) return;
  SetVoiceTimbre(voice, ins_data + instrument * kImsTimbreWords);
}

void vol_rt(uint16_t voice) {
  const uint8_t volume = next_byte();
  if (!has_voice(voice)) return;
  cur_vol[voice] = volume;
  SetVoiceVolume(voice, volume);
}

void pit_rt(uint16_t voice) {
  const uint8_t low = next_byte();
  const uint8_t high = next_byte();
  if (!has_voice(voice)) return;
  SetVoicePitch(voice, static_cast<uint16_t>((high * 256 + low) / 2));
}

namespace {
void note_event(uint16_t voice, bool zero_volume_plays) {
  const uint8_t note = next_byte();
  const uint8_t volume = next_byte();
  if (!has_voice(voice)) return;
  NoteOff(voice);
  if (volume == 0 && !zero_volume_plays) return;
  if (volume != cur_vol[voice]) {
    cur_vol[voice] = volume;
    SetVoiceVolume(voice, volume);
  }
  NoteOn(voice, note);
}
}  // namespace

void note1_rt(uint16_t voice) { note_event(voice, true); }
void note2_rt(uint16_t voice) { note_event(voice, false); }

void tem_rt() {
  cur_byte += 2;
  const uint8_t integer = next_byte();
  const uint8_t fraction = next_byte();
  cur_byte += 1;
  const int32_t tempo = static_cast<int16_t>(basic_tempo * integer) + (basic_tempo * fraction) / 128;
  // A tempo of zero or below has no rate; one whose divisor is 0 or needs more than 16 bits
  // cannot be set.
  if (tempo <= 0) return;
  const int32_t divisor = kTempoClock / tempo;
  if (divisor < 1 || divisor > 0xFFFF) return;
  SetClkRate(static_cast<uint16_t>(divisor));
}

}  // namespace wormpit
