// The built-in fonts, drawn by this project: the art beside each row is the glyph itself.
// Both files are written by tools/fontgen from its sources there; change those, not these.
#include "wormpit/hangul/hangul.h"

namespace wormpit {

uint8_t hangul[kHangulFontSize] = {
#include "wormpit/hangul/hangul_font.inc"
};

uint8_t english[kLatinFontSize] = {
#include "wormpit/hangul/latin_font.inc"
};

}  // namespace wormpit
