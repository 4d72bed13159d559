#include "wormpit/backends/sdl/overlay_draw.h"

#include <algorithm>
#include <string>

#include "wormpit/backends/sdl/note_font.h"

namespace pc {

namespace {

// At scale 1: a line is 18 pixels high, a character of the host's font drawn at twice its
// size takes 12 across, a wide glyph 16; the page keeps a margin of 8.
constexpr int kLineHeight = 18;
constexpr int kNarrowAdvance = 2 * (kNoteGlyphWidth + 1);
constexpr int kWideAdvance = 16;
constexpr int kMargin = 8;

constexpr uint32_t kBackground = 0xE8101020;
constexpr uint32_t kTitle = 0xFFFFDC60;
constexpr uint32_t kHeading = 0xFF96C8FF;
constexpr uint32_t kText = 0xFFFFFFFF;
constexpr uint32_t kSelectedBand = 0xFF464696;
constexpr uint32_t kStatus = 0xFFFFB478;
constexpr uint32_t kFooter = 0xFFAAAAAA;

class Painter {
 public:
  Painter(const OverlayView& view, OverlayLayer& layer) : view_(view), layer_(layer) {}

  void fill(int x, int y, int w, int h, uint32_t argb) {
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(layer_.width, x + w), y1 = std::min(layer_.height, y + h);
    for (int row = y0; row < y1; ++row) {
      std::fill(layer_.pixels.begin() + row * layer_.width + x0, layer_.pixels.begin() + row * layer_.width + x1, argb);
    }
  }

  // One line of text with its top at y; `narrow` is the scale of the host's font, `wide` that
  // of the program's glyphs.
  void text(const std::string& utf8, int x, int y, int narrow, int wide, uint32_t argb) {
    for (const char32_t c : code_points(utf8)) {
      const auto glyph = view_.glyphs.find(c);
      if (glyph != view_.glyphs.end()) {
        for (int row = 0; row < 16; ++row) {
          for (int column = 0; column < 16; ++column) {
            if (glyph->second[row] & (0x8000 >> column)) fill(x + column * wide, y + row * wide, wide, wide, argb);
          }
        }
        x += kWideAdvance * wide;
        continue;
      }
      const NoteGlyph& g = note_glyph(c);
      const int top = y + (16 * wide - kNoteGlyphHeight * narrow) / 2;
      for (int row = 0; row < kNoteGlyphHeight; ++row) {
        for (int column = 0; column < kNoteGlyphWidth; ++column) {
          if (g.rows[row] & (0x10 >> column)) fill(x + column * narrow, top + row * narrow, narrow, narrow, argb);
        }
      }
      x += (kNoteGlyphWidth + 1) * narrow;
    }
  }

 private:
  const OverlayView& view_;
  OverlayLayer& layer_;
};

// The width of a line at scale 1.
int line_units(const OverlayView& view, const std::string& utf8) {
  int units = 0;
  for (const char32_t c : code_points(utf8)) units += view.glyphs.count(c) ? kWideAdvance : kNarrowAdvance;
  return units;
}

}  // namespace

OverlayLayer paint_overlay(const OverlayView& view, int width, int height) {
  OverlayLayer layer;
  layer.width = std::max(0, width);
  layer.height = std::max(0, height);
  layer.pixels.assign(static_cast<size_t>(layer.width) * static_cast<size_t>(layer.height), kBackground);
  int widest = std::max({line_units(view, view.title), line_units(view, view.footer), line_units(view, view.status)});
  for (const OverlayLine& line : view.lines) widest = std::max(widest, line_units(view, line.text));
  // The title, the status and the footer take a line each beside the page's lines.
  const int rows = static_cast<int>(view.lines.size()) + 3;
  const int scale = std::max(1, std::min(height / (rows * kLineHeight + 2 * kMargin), width / (widest + 2 * kMargin)));
  // Where even scale 1 is too wide, the host's font goes at its own size.
  const int narrow = widest + 2 * kMargin > width ? scale : 2 * scale;
  const int line = kLineHeight * scale, margin = kMargin * scale;
  const int x = margin;
  const size_t room = static_cast<size_t>(std::max(1, (height - 2 * margin) / line - 3));
  size_t first = std::min(view.first_line, view.lines.size() > room ? view.lines.size() - room : 0);
  for (size_t i = 0; i < view.lines.size(); ++i) {
    if (!view.lines[i].selected) continue;
    if (i < first) first = i;
    if (i >= first + room) first = i + 1 - room;
  }

  Painter paint(view, layer);
  paint.text(view.title, x, margin, narrow, scale, kTitle);
  int y = margin + line;
  for (size_t i = first; i < view.lines.size() && i < first + room; ++i, y += line) {
    const OverlayLine& l = view.lines[i];
    if (l.selected) paint.fill(0, y - scale, width, line, kSelectedBand);
    paint.text(l.text, x, y, narrow, scale, l.heading ? kHeading : kText);
  }
  const int bottom = height - margin - line;
  paint.text(view.status, x, bottom - line, narrow, scale, kStatus);
  paint.text(view.footer, x, bottom, narrow, scale, kFooter);
  return layer;
}

}  // namespace pc
