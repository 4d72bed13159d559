#include "app/tool/demo.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "wormpit/input/mouse.h"
#include "wormpit/pc/pc.h"

using namespace wormpit;

namespace tool {

namespace {

constexpr uint8_t kKeyColour = 250;     // lit cells of held keys
constexpr uint8_t kPulseColour = 251;   // cycled through the colour registers
constexpr uint8_t kMarkColour = 252;    // where the left button was clicked
constexpr uint8_t kCursorBody = 255;    // the library cursor's body colour, made white

std::atomic<bool> g_held[128];
std::atomic<bool> g_escape{false};
std::atomic<int> g_click_x{-1}, g_click_y{-1};
pc::Isr g_old_keyboard = nullptr;

void keyboard_handler() {
  const uint8_t b = pc::inp(0x60);
  if (b != 0xE0 && b != 0xE1) {
    g_held[b & 0x7F] = b < 0x80;
    if (b == 0x01) g_escape = true;
  }
  pc::chain(g_old_keyboard);
}

// Sees every event first, then passes it on to the library's handler, which keeps the
// mouse state and moves the cursor.
void mouse_handler(uint16_t events, uint16_t buttons, int16_t x, int16_t y) {
  if (events & 0x02) {
    g_click_x = x / 2;
    g_click_y = y;
  }
  MouseHandler(events, buttons, x, y);
}

void set_colour(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
  pc::outp(0x3C8, index);
  pc::outp(0x3C9, r);
  pc::outp(0x3C9, g);
  pc::outp(0x3C9, b);
}

void fill(uint8_t* screen, int x, int y, int w, int h, uint8_t colour) {
  for (int row = y; row < y + h; ++row) {
    if (row < 0 || row >= 200) continue;
    for (int col = x; col < x + w; ++col) {
      if (col >= 0 && col < 320) screen[row * 320 + col] = colour;
    }
  }
}

void draw(uint8_t* screen) {
  // The default colour table in 16 columns of 16, then one cell for every scan code.
  for (int i = 0; i < 256; ++i) fill(screen, 8 + (i % 16) * 9, 8 + (i / 16) * 5, 8, 4, static_cast<uint8_t>(i));
  for (int code = 0; code < 128; ++code) {
    const uint8_t c = g_held[code] ? kKeyColour : 8;
    fill(screen, 160 + (code % 16) * 9, 8 + (code / 16) * 9, 8, 8, c);
  }
  fill(screen, 160, 90, 143, 8, kPulseColour);
  int held = 0;
  for (const auto& h : g_held) held += h ? 1 : 0;
  fill(screen, 0, 100, 320, 100, 0);
  if (g_click_x >= 0) {
    fill(screen, g_click_x - 3, g_click_y, 7, 1, kMarkColour);
    fill(screen, g_click_x, g_click_y - 3, 1, 7, kMarkColour);
  }
  // The bar's colour follows the number of keys held, through the colour registers.
  const uint8_t level = static_cast<uint8_t>(std::min(63, 16 + held * 12));
  set_colour(kPulseColour, level, 20, static_cast<uint8_t>(63 - level));
}

// What the picture depends on, so it is drawn again only when something changed.
uint64_t state_signature() {
  uint64_t s = static_cast<uint64_t>(g_click_x + 1) * 211u + static_cast<uint64_t>(g_click_y + 1);
  for (const auto& h : g_held) s = s * 3u + (h ? 1u : 0u);
  return s;
}

}  // namespace

int run_demo(pc::Session&) {
  const uint8_t old_mode = pc::int10_get_mode();
  pc::int10_set_mode(0x13);
  set_colour(kKeyColour, 63, 50, 0);
  set_colour(kMarkColour, 63, 0, 0);
  set_colour(kCursorBody, 63, 63, 63);
  for (auto& h : g_held) h = false;
  g_escape = false;
  g_old_keyboard = pc::getvect(pc::kVectorKeyboard);
  pc::setvect(pc::kVectorKeyboard, keyboard_handler);
  g_click_x = g_click_y = -1;
  uint8_t* screen = pc::video_memory();
  Mouse mouse;
  mouseScr = screen;
  mouse.Install(0x7F, mouse_handler);

  struct Restore {
    uint8_t mode;
    Mouse& mouse;
    ~Restore() {
      pc::setvect(pc::kVectorKeyboard, g_old_keyboard);
      pc::session().program_ending();
      mouse.Hide();
      pc::int10_set_mode(mode);
    }
  } restore{old_mode, mouse};

  draw(screen);
  mouse.Show();
  for (uint64_t shown = state_signature(); !g_escape; pc::idle()) {
    const uint64_t now = state_signature();
    if (now != shown) {
      // The cursor keeps the pixels under it: it leaves the page while it is drawn.
      mouse.Hide();
      draw(screen);
      mouse.Show();
      shown = now;
    }
  }
  return 0;
}

}  // namespace tool
