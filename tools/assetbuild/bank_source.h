// FM instruments as text, and the bank file the score player looks them up in.
//
//   instrument PIANO              # name of 1 to 8 characters
//     mod ksl=1 mult=1 fb=3 ar=15 sl=5 dr=1 rr=3 tl=15
//     car mult=1 ar=15 sl=7 dr=2 rr=4 ksr=1
//   instrument SNARE drum 7       # an instrument for a percussion voice (one operator: mod)
//     mod mult=12 ar=15 sl=11 dr=8 rr=5
//
// Operator keys (0 when not given): ksl 0-3 (key scale level), mult 0-15 (frequency
// multiple), fb 0-7 (feedback, mod only), ar, sl, dr, rr 0-15 (attack, sustain level, decay,
// release), eg 0-1 (sustaining envelope), tl 0-63 (attenuation), am, vib, ksr 0-1, fm 0-1
// (mod only, 1 when not given: the modulator drives the carrier; 0 adds the two), ws 0-3
// (wave select).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/assetbuild/source_text.h"

namespace assets {

struct BankInstrument {
  std::string name;               // upper case
  int drum_voice = -1;            // percussion voice 6 to 10, or -1 for a melodic instrument
  std::array<uint8_t, 28> timbre{};  // 13 modulator parameters, 13 carrier, the two wave selects
};

std::vector<BankInstrument> parse_bank(const SourceText& source);

// The bank file: a 20-byte header (version, signature, counts, name-list and data offsets),
// the name list sorted by name, then one 30-byte data record per instrument in the source's
// order (the layout is in assets/music/FORMAT.md).
std::vector<unsigned char> bank_file_bytes(const std::vector<BankInstrument>& instruments);

}  // namespace assets
