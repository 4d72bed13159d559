// A score in a compact text notation, compiled to the IMS event stream.
//
//   title Gunis                 # song name, up to 29 characters
//   mode percussive             # or melodic
//   tempo 120                   # basic tempo: beats of 240 ticks a minute at factor 1
//   bar 4                       # beats a bar, for the bar checks
//   define riff = c8 e g > c    # a phrase, used as $riff
//   define verse                # a longer phrase, up to 'end'
//     ...
//   end
//   voice 0 lead                # the part of voice 0 (a word after the number names it)
//     @piano v100 o4 l8 c d e f | g2 r2 |
//
// Commands of a part:
//   c d e f g a b   a note; then + (sharp) or - (flat), a length, dots
//   r               a rest, with a length and dots
//   ^               holds the last note on for a length (a tie)
//   l               the length of notes without one: 1 2 4 8 16 32, 3 6 12 24 (triplets)
//   o N, < >        octave (o4 c is note 60, middle C), one octave down or up
//   q N             notes sound for N eighths of their length (1 to 8; 7 at first)
//   v N             volume of the following notes, 0 to 127
//   V N             a volume event now (and the volume of the following notes)
//   @NAME           instrument change
//   P S             pitch bend to S semitones (-1 to 1)
//   T F             tempo factor (integer part and 128ths), e.g. T1 or T0.875
//   |               bar line: checked to fall on a bar
//   [ ... ]N        repeated N times
//   $NAME           a phrase
// Every part lasts as long as the others; the score loops at the end of its parts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/assetbuild/source_text.h"

namespace assets {

inline constexpr int kTicksPerBeat = 240;

struct CompiledScore {
  std::string title;
  bool percussive = false;
  int16_t basic_tempo = 120;
  int beats_per_bar = 4;
  std::vector<unsigned char> stream;     // events and delays, ending with the loop mark and 77h
  std::vector<std::string> instruments;  // names in the order of their numbers
  uint32_t length_ticks = 0;             // one pass of the score
  uint32_t events = 0;                   // events in the stream
  std::vector<int> voices;               // the voices that have a part
};

CompiledScore compile_score(const SourceText& source);

// The IMS file: the 71-byte header, the stream, the end mark's second byte, the instrument
// names (the layout is in assets/music/FORMAT.md).
std::vector<unsigned char> ims_file_bytes(const CompiledScore& score);

}  // namespace assets
