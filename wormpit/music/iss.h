// ISS lyrics of an IMS score: up to 100 text lines and up to 1,000 timed events, each naming
// a line and a word in it, shown on the text console. The caller chooses the current event
// (`Iss_count`); this module does not follow the music.
//
// Texts are Johab strings; on the console a Hangul syllable takes two columns, like its two
// bytes, so a word's first byte index gives its column.
#pragma once

#include <cstdint>
#include <string>

namespace wormpit {

inline constexpr int kIssHeadSize = 154;
inline constexpr int kIssRecordSize = 5;
inline constexpr int kIssEvents = 1000;
inline constexpr int kIssLines = 100;
inline constexpr int kIssLineSize = 64;
// Console rows of the current line and of the line after it.
inline constexpr int kIssLineRow = 7;
inline constexpr int kIssNextRow = 8;

// The 154-byte head of an ISS file (little-endian).
struct IssHead {
  char IssId[150];   // identification text, not interpreted
  uint16_t IssDef;   // number of events
  uint16_t IssLine;  // number of text lines
};

// One event: 5 bytes in the file.
struct Iss {
  int16_t Time;   // ticks since the score's start; not read here
  int8_t Line;    // text line shown while the event is current
  int8_t Number;  // index of the word's first byte in that line
  int8_t Sit;     // the word's length in bytes
};

extern Iss IssData[kIssEvents];
extern char Text[kIssLines][kIssLineSize];
extern uint16_t Total_event;
extern uint16_t Total_line;
// Index of the current event; set by the caller.
extern uint16_t Iss_count;
// The caller's line counter: the next line is shown while it is at most Total_line.
extern uint16_t now_line;
// Flags of the caller, cleared by ready_iss.
extern uint8_t iss_is_check;
extern uint8_t iss_return_status;

// The lyrics file of a score: its name with everything from the last '.' of the file name
// on replaced by ".ISS" (".ISS" is appended to a name without one).
std::string IssFileName(const std::string& ims);

// Clears the caller's flags, now_line and Iss_count, then load_iss.
uint16_t ready_iss(const char* ims);
// Loads the lyrics file of the score `ims`: 1 when loaded, 0 when there is none. A file that
// does not fit the tables or ends early is not loaded: a message names it and why, the
// result is 0 and the tables keep what they held.
uint16_t load_iss(const char* ims);

// Shows the current event's line on row 7 (in blue) and the text line after it on row 8.
void iss_line_out();
// Re-writes the current event's word on row 7 in yellow, over the line.
void iss_word_out();

// A Johab text as UTF-8 for the console: Latin bytes as they are, each Hangul syllable or
// letter as its Unicode character; a pair that is no letter shows as two blanks, a pair cut
// off by the end of the text as "?".
std::string JohabToConsole(const std::string& johab);

}  // namespace wormpit
