// The score player: an IMS score (an event stream with running status and delays in clock
// ticks, looping for ever) with its instruments looked up by name in a BNK bank, sounded on
// the FM voice driver and timed by the music clock, whose countdown calls `TimeOut`.
#pragma once

#include <atomic>
#include <cstdint>

#include "wormpit/music/music_clock.h"

namespace wormpit {

inline constexpr uint32_t kImsPageSize = 32768;
inline constexpr int kImsPages = 6;
inline constexpr int kImsTimbreWords = 28;
inline constexpr int kImsNameSize = 9;
inline constexpr uint16_t kImsChipPort = 0x388;

extern uint8_t* ims_data[kImsPages];  // the event stream in pages of 32,768 bytes
extern uint32_t byte_size;            // length of the event stream
extern uint16_t page_num;             // full pages
extern uint16_t page_etc;             // bytes of the final partial page (0: none)
extern uint32_t cur_byte;             // stream index of the next byte
extern int16_t idcode_st;             // last status byte (running status)
extern int16_t d_mode;                // 0 melodic, 1 percussive
extern int16_t ch_num;                // voices of the score: d_mode x 2 + 9
extern int16_t basic_tempo;
extern int16_t ins_num;               // instrument names
extern char* ins_name;                // ins_num names of 9 bytes
extern uint16_t* ins_data;            // ins_num timbre records of 28 words, in name order
extern int16_t cur_vol[11];           // last volume set on each voice
extern std::atomic<int32_t> My_time;  // all delays returned by TimeOut, in ticks; never reset
// True from play_ims until end_ims: `TimeOut` plays nothing otherwise.
extern std::atomic<bool> ims_playing;
// How many times playback has gone back to the start of the stream, counted when the first
// event plays again.
extern std::atomic<uint32_t> ims_loops;

// Loads a score; 0 on success. A file that cannot be opened prints "\nIMS FILE NOT FOUND !!!",
// one whose header cannot be right prints what is wrong with it; either way -1 and nothing
// is loaded. A score that was loaded before is stopped and freed first.
int16_t load_ims(const char* name);
// Fills the score's timbre records from a bank ("standard.bnk" for a null name); 0 when the
// bank could be read. Instruments it lacks keep an all-zero record, which never sounds.
int16_t load_bnk(const char* name);
// Starts the score from its beginning (the first event 10 ticks later).
void play_ims();
// Stops the score, frees it and silences its voices; the clock goes back to 18.2 Hz.
void end_ims();
// Sets every voice of the score to the volume, clamped to 1 to 127.
void SetVolume(int16_t volume);

// Reads the stream byte at index i (0xFC, the loop mark, past the end).
uint8_t readmem(uint32_t i);
// Event handlers, entered with cur_byte at the event's first data byte.
void ins_rt(uint16_t voice);
void vol_rt(uint16_t voice);
void pit_rt(uint16_t voice);
void note1_rt(uint16_t voice);
void note2_rt(uint16_t voice);
void tem_rt();

}  // namespace wormpit
