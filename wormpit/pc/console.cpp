#include "wormpit/pc/console.h"

#include <algorithm>

namespace pc {

namespace {

// ANSI foreground codes of the PC text colours, in the PC's order (blue is 1, red is 4).
constexpr int kAnsiColour[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};

struct Console {
  std::FILE* out = nullptr;
  int column = 1;
  int row = 1;
  // Whether the terminal's cursor is where ours is; moves and wraps are sent lazily.
  bool placed = false;
};

Console& state() {
  static Console console;
  return console;
}

std::FILE* output() {
  Console& c = state();
  return c.out != nullptr ? c.out : stdout;
}

bool wide(uint32_t cp) {
  return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
         (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFF00 && cp <= 0xFF60) || (cp >= 0xFFE0 && cp <= 0xFFE6);
}

// One character of a UTF-8 text: its bytes, or "?" for a control character or a malformed
// sequence, and the columns it takes.
struct Glyph {
  std::string bytes;
  int width = 1;
};

// Length of the UTF-8 sequence a lead byte starts, and the code point bits it carries;
// 0 for a byte that cannot start one.
size_t sequence_length(uint8_t lead, uint32_t& bits) {
  if (lead < 0x80) {
    bits = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead < 0xE0) {
    bits = lead & 0x1F;
    return 2;
  }
  if (lead >= 0xE0 && lead < 0xF0) {
    bits = lead & 0x0F;
    return 3;
  }
  if (lead >= 0xF0 && lead < 0xF5) {
    bits = lead & 0x07;
    return 4;
  }
  return 0;
}

// Decodes the sequence at text[i]; false for a malformed or overlong one.
bool decode(const std::string& text, size_t i, size_t& length, uint32_t& cp) {
  length = sequence_length(static_cast<uint8_t>(text[i]), cp);
  if (length == 0 || i + length > text.size()) return false;
  for (size_t k = 1; k < length; ++k) {
    const auto cont = static_cast<uint8_t>(text[i + k]);
    if ((cont & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (cont & 0x3F);
  }
  const uint32_t smallest = length == 1 ? 0 : length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  return cp >= smallest && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

Glyph next_glyph(const std::string& text, size_t& i) {
  size_t length;
  uint32_t cp;
  if (!decode(text, i, length, cp)) {
    ++i;
    return {"?", 1};
  }
  Glyph g;
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
    g.bytes = "?";
  } else {
    g.bytes = text.substr(i, length);
    g.width = wide(cp) ? 2 : 1;
  }
  i += length;
  return g;
}

void scroll_up() {
  // Only rows 1 to 25 scroll, whatever the height of the terminal.
  std::fprintf(output(), "\x1b[1;%dr\x1b[S\x1b[r", kConsoleRows);
}

void next_row() {
  Console& c = state();
  c.column = 1;
  if (c.row == kConsoleRows) {
    scroll_up();
  } else {
    ++c.row;
  }
  c.placed = false;
}

void put_glyph(const Glyph& g) {
  Console& c = state();
  if (c.column + g.width - 1 > kConsoleColumns) next_row();
  if (!c.placed) {
    std::fprintf(output(), "\x1b[%d;%dH", c.row, c.column);
    c.placed = true;
  }
  std::fputs(g.bytes.c_str(), output());
  c.column += g.width;
  if (c.column > kConsoleColumns) next_row();
}

}  // namespace

void console_set_output(std::FILE* out) {
  state() = Console{};
  state().out = out;
}

void console_goto(int column, int row) {
  Console& c = state();
  c.column = std::clamp(column, 1, kConsoleColumns);
  c.row = std::clamp(row, 1, kConsoleRows);
  c.placed = false;
}

void console_color(uint8_t color) { std::fprintf(output(), "\x1b[%dm", kAnsiColour[color & 15]); }

void console_write(const std::string& utf8) {
  for (size_t i = 0; i < utf8.size();) put_glyph(next_glyph(utf8, i));
  std::fflush(output());
}

std::string console_shown(const std::string& utf8) {
  std::string shown;
  for (size_t i = 0; i < utf8.size();) shown += next_glyph(utf8, i).bytes;
  return shown;
}

int console_column() { return state().column; }
int console_row() { return state().row; }

void console_clear() {
  std::fputs("\x1b[2J\x1b[H", output());
  Console& c = state();
  c.column = c.row = 1;
  c.placed = true;
  std::fflush(output());
}

void console_finish() {
  Console& c = state();
  std::fprintf(output(), "\x1b[0m\x1b[%d;1H\n", c.row);
  c.placed = false;
  std::fflush(output());
}

}  // namespace pc
