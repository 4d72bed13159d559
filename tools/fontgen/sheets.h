// Sample sheets drawn through the library's text output with the built-in fonts: what the
// fonts look like, kept as golden images so that every change of a glyph is seen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wormpit {
class Hangul;
}

namespace fontgen {

struct Sheet {
  std::string name;  // file name without ".png"
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

// The sheets: every text the game shows, the syllables of the sample prose of `source_dir`
// and the prose itself, every glyph of every Hangul set, the Latin font (all at 4x), and
// Latin text at 1x. `han` draws them (a machine must be running). False with `error` if the
// prose cannot be read or converted.
bool RenderSheets(wormpit::Hangul& han, const std::string& source_dir, std::vector<Sheet>& sheets, std::string& error);

}  // namespace fontgen
