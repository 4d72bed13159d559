// The virtual PC the engine runs on: I/O ports, the interrupt flag, interrupt vectors, the BIOS
// data area, the video and mouse services, and the one wait primitive.
//
// Engine code is written against these operations only, so each module reads like the
// hardware it programs. A machine must be running (a program's runtime starts it) before any of
// them is used.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

// ---- emulated time -------------------------------------------------------------------
// One unit is 1 / (1,193,182 x 32,768) s, so both the interval timer's input clock and the
// real-time clock's 32,768 Hz base divide a second exactly and rates never drift.
using Time = int64_t;
// For exact products of times and rates.
__extension__ typedef __int128 Wide;
inline constexpr int64_t kPitHz = 1193182;
inline constexpr int64_t kRtcHz = 32768;
inline constexpr Time kSecond = kPitHz * kRtcHz;
inline constexpr Time kPitTick = kRtcHz;      // one input clock of the interval timer
inline constexpr Time kRefreshEdge = kPitHz;  // one rising edge of port 61h bit 4 (32,768 a second)

// The latest moment in milliseconds a command line or a script may name: what the clock holds
// (about 7.5 years), less a day kept for the deadlines a program computes past that moment.
inline constexpr int64_t kLatestMs = (INT64_MAX / kSecond - 86400) * 1000;

Time ms_to_time(int64_t ms);   // truncated
int64_t time_to_ms(Time t);    // truncated

// The program's clock: emulated time since the machine started, in every backend (in a window
// or a page it follows the sound device and the wall clock, and stands still while paused).
Time now();

// ---- ports ---------------------------------------------------------------------------
void outp(uint16_t port, uint8_t value);
uint8_t inp(uint16_t port);
// Reads a port `count` times in a row (at least once), as a wait on a slow device does; the
// last value read.
uint8_t inp_repeated(uint16_t port, int count);

// ---- interrupt flag --------------------------------------------------------------------
// While the program has interrupts disabled no handler runs: handlers run only in the
// program's waits (which refuse to wait with interrupts disabled) and at its poll points (which
// deliver no input then). Inside a handler these only track the handler's flag.
void disable();
void enable();
bool interrupts_enabled();

// ---- interrupt vectors -------------------------------------------------------------------
using Isr = void (*)();
Isr getvect(uint8_t vector);
void setvect(uint8_t vector, Isr handler);
// Calls a handler as its interrupt would (the chained "previous handler").
void chain(Isr handler);
// Says that `handler` never writes the frame buffer, nor runs code that might but through
// chain(): after it ran, a picture known unchanged is not compared again.
void leaves_screen_alone(Isr handler);

inline constexpr uint8_t kVectorTimer = 0x08;
inline constexpr uint8_t kVectorKeyboard = 0x09;
inline constexpr uint8_t kVectorRtc = 0x70;

// ---- BIOS data area (segment 0040h) ------------------------------------------------------
inline constexpr uint16_t kBdaKeyFlags = 0x17;    // 16-bit flag word at 0040:0017
inline constexpr uint16_t kBdaKeyHead = 0x1A;
inline constexpr uint16_t kBdaKeyTail = 0x1C;
inline constexpr uint16_t kBdaKeyBuffer = 0x1E;   // 16 words up to 0040:003E
inline constexpr uint16_t kBdaTickCount = 0x6C;   // 32-bit
inline constexpr uint16_t kBdaMidnight = 0x70;
uint8_t bda_read8(uint16_t offset);
uint16_t bda_read16(uint16_t offset);
uint32_t bda_read32(uint16_t offset);
void bda_write8(uint16_t offset, uint8_t value);
void bda_write16(uint16_t offset, uint16_t value);
void bda_write32(uint16_t offset, uint32_t value);

// ---- video (int 10h and the VGA) -----------------------------------------------------------
// The frame buffer at A000:0000; 65,536 bytes are addressable, mode 13h shows the first 64,000.
uint8_t* video_memory();
inline constexpr size_t kVideoMemorySize = 65536;
// Function 00h: sets the mode; unless bit 7 is set the frame buffer is cleared. The colour
// registers get the standard default table.
void int10_set_mode(uint8_t mode);
// Function 0Fh: the current mode (bit 7 as it was given to the last mode set).
uint8_t int10_get_mode();

// ---- mouse driver (int 33h) -------------------------------------------------------------------
struct MouseRegs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  // Event handler for functions 0Ch and 14h: called with the event mask bits, the button
  // bits and the driver coordinates, as the driver's callback passes them in AX, BX, CX, DX.
  using Handler = void (*)(uint16_t events, uint16_t buttons, int16_t x, int16_t y);
  Handler handler = nullptr;
};
void int33(MouseRegs& regs);
// Whether the program shows its own cursor; the window hides the host pointer only then.
void set_program_cursor_visible(bool visible);

// ---- waiting -----------------------------------------------------------------------------
// The one wait primitive ("hlt"): returns after the next interrupt or input event, or after
// a short while. Presents the picture, delivers keyboard and mouse interrupts.
// Throws QuitRequest when the program is asked to end (window closed, time limit).
void idle();
// Waits until now() >= deadline, as idle() does meanwhile.
void wait_until(Time deadline);
// Waits for `edges` rising edges of port 61h bit 4 (32,768 a second), from now.
void wait_refresh_edges(int32_t edges);

struct QuitRequest {};
bool quit_requested();

// Seconds since midnight of the time of day the program sees (a fixed moment when headless).
uint32_t time_of_day_seconds();

}  // namespace pc
