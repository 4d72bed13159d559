/*
 * Plays the system BIOS for the virtual PC: its routines answer hardware interrupts through I/O
 * ports and keep their state in the BIOS data area. A keyboard interrupt takes one byte from port
 * 60h, updates the prefix and modifier flags, and for a key press may append a word to a ring
 * buffer. Each routine has to end its interrupt at the controller, or lines of the same and lower
 * priority stay blocked. install_bios puts the routines in the vector table and leaves the buffer
 * empty.
 */
#include "wormpit/pc/bios.h"

#include "wormpit/pc/machine.h"

namespace pc {

namespace {

constexpr uint32_t kTicksPerDay = 0x1800B0;
constexpr uint16_t kBdaKeyStatus3 = 0x96;  // bit 1: last byte was 0E0h; bits 2/3: right Ctrl/Alt
constexpr uint8_t kLastWasE0 = 0x02;
constexpr uint8_t kRightCtrl = 0x04;
constexpr uint8_t kRightAlt = 0x08;
constexpr uint8_t kPauseBytesLeft = 0x70;  // bits 4-6: bytes of the E1 sequence still to skip
constexpr uint16_t kBufferStart = 0x1E;
constexpr uint16_t kBufferEnd = 0x3E;

// US layout, scan codes 00h-39h: plain and shifted characters.
constexpr char kPlain[] =
    "\0\x1b" "1234567890-=\b\tqwertyuiop[]\r\0asdfghjkl;'`\0\\zxcvbnm,./\0*\0 ";
constexpr char kShifted[] =
    "\0\x1b" "!@#$%^&*()_+\b\tQWERTYUIOP{}\r\0ASDFGHJKL:\"~\0|ZXCVBNM<>?\0*\0 ";

void end_of_interrupt() { outp(0x20, 0x20); }

void default_irq_routine() { end_of_interrupt(); }

// Acknowledging a slave line marks both controllers busy, so both need the end-of-interrupt
// command; with only the master's, the slave would hold back its own further requests.
void default_slave_routine() {
  outp(0xA0, 0x20);
  outp(0x20, 0x20);
}

// The system's clock interrupt routine: acknowledges the clock chip, which would otherwise
// never raise IRQ 8 again.
void bios_rtc_routine() {
  outp(0x70, 0x0C);
  inp(0x71);
  default_slave_routine();
}

// The ring has 16 word slots from 1Eh to 3Ch, and equal head and tail mean empty, so one slot
// stays unused and 15 keys fit. From tail 3Ch the next position, 3Eh, wraps to 1Eh.
void put_in_buffer(uint16_t word) {
  const uint16_t tail = bda_read16(kBdaKeyTail);
  uint16_t next = static_cast<uint16_t>(tail + 2);
  if (next >= kBufferEnd) next = kBufferStart;
  if (next == bda_read16(kBdaKeyHead)) return;  // full: the real BIOS beeps
  bda_write16(tail, word);
  bda_write16(kBdaKeyTail, next);
}

void set_bits(uint16_t offset, uint16_t bits, bool on) {
  const uint16_t v = bda_read16(offset);
  bda_write16(offset, on ? static_cast<uint16_t>(v | bits) : static_cast<uint16_t>(v & ~bits));
}

// A lock key toggles its flag on the press, not on the repeats; `held` is its bit in 0040:0018.
void lock_key(bool make, uint16_t toggle, uint16_t held) {
  const uint16_t flags = bda_read16(kBdaKeyFlags);
  if (make) {
    if (!(flags & held)) bda_write16(kBdaKeyFlags, static_cast<uint16_t>((flags ^ toggle) | held));
  } else {
    bda_write16(kBdaKeyFlags, static_cast<uint16_t>(flags & ~held));
  }
}

// Bits 2 and 3 of the flag word stand for either key of a pair, so they are rebuilt from the left
// keys' bits (0100h, 0200h) and the right keys' status bits. Releasing one Ctrl while the other is
// down keeps bit 2 set.
void update_ctrl_alt() {
  const uint8_t status = bda_read8(kBdaKeyStatus3);
  const uint16_t flags = bda_read16(kBdaKeyFlags);
  const bool ctrl = (flags & 0x0100) || (status & kRightCtrl);
  const bool alt = (flags & 0x0200) || (status & kRightAlt);
  uint16_t v = static_cast<uint16_t>(flags & ~0x000C);
  if (ctrl) v |= 0x0004;
  if (alt) v |= 0x0008;
  bda_write16(kBdaKeyFlags, v);
}

void handle_byte(uint8_t byte) {
  uint8_t status = bda_read8(kBdaKeyStatus3);
  // Must come before the other tests, as the bytes after E1h look like ordinary keys. Pause sends
  // E1 1D 45 E1 9D C5: each E1 sets the count to 2 and the next two bytes use it up, so neither
  // Ctrl nor Num Lock is touched.
  if (status & kPauseBytesLeft) {
    bda_write8(kBdaKeyStatus3, static_cast<uint8_t>(status - 0x10));
    return;
  }
  if (byte == 0xE1) {
    bda_write8(kBdaKeyStatus3, static_cast<uint8_t>((status & ~kPauseBytesLeft) | 0x20));
    return;
  }
  if (byte == 0xE0) {
    bda_write8(kBdaKeyStatus3, status | kLastWasE0);
    return;
  }
  const bool extended = status & kLastWasE0;
  status &= static_cast<uint8_t>(~kLastWasE0);
  bda_write8(kBdaKeyStatus3, status);
  if (byte == 0xFA || byte == 0xFE) return;  // acknowledge and resend bytes
  const bool make = byte < 0x80;
  const uint8_t code = byte & 0x7F;
  switch (code) {
    case 0x2A:
    case 0x36:
      // With an E0 prefix these codes are no real Shift key: Print Screen sends E0 2A before its
      // own code.
      if (!extended) set_bits(kBdaKeyFlags, code == 0x2A ? 0x0002 : 0x0001, make);
      return;
    case 0x1D:
      if (extended) {
        bda_write8(kBdaKeyStatus3, make ? (status | kRightCtrl) : (status & ~kRightCtrl));
      } else {
        set_bits(kBdaKeyFlags, 0x0100, make);
      }
      update_ctrl_alt();
      return;
    case 0x38:
      if (extended) {
        bda_write8(kBdaKeyStatus3, make ? (status | kRightAlt) : (status & ~kRightAlt));
      } else {
        set_bits(kBdaKeyFlags, 0x0200, make);
      }
      update_ctrl_alt();
      return;
    case 0x3A:
      lock_key(make, 0x0040, 0x4000);
      return;
    case 0x45:
      lock_key(make, 0x0020, 0x2000);
      return;
    case 0x46:
      if (!extended) lock_key(make, 0x0010, 0x1000);
      return;
    case 0x52:
      lock_key(make, 0x0080, 0x8000);
      break;
    default:
      break;
  }
  if (!make) return;
  char ascii = 0;
  if (!extended && code < sizeof(kPlain) - 1) {
    const uint16_t flags = bda_read16(kBdaKeyFlags);
    const bool shift = flags & 0x0003;
    ascii = shift ? kShifted[code] : kPlain[code];
    const bool letter = (ascii >= 'a' && ascii <= 'z') || (ascii >= 'A' && ascii <= 'Z');
    // Caps Lock flips the case that Shift chose, so both together give a small letter: 41h becomes
    // 61h.
    if (letter && (flags & 0x0040)) ascii = static_cast<char>(ascii ^ 0x20);
  }
  // Scan code high, character low: the A key alone gives 1E61h, the extended up arrow 4800h.
  put_in_buffer(static_cast<uint16_t>((code << 8) | static_cast<uint8_t>(ascii)));
}

}  // namespace

void bios_timer_routine() {
  uint32_t ticks = bda_read32(kBdaTickCount) + 1;
  if (ticks >= kTicksPerDay) {
    ticks = 0;
    bda_write8(kBdaMidnight, 1);
  }
  bda_write32(kBdaTickCount, ticks);
  end_of_interrupt();
}

void bios_keyboard_routine() {
  handle_byte(inp(0x60));
  end_of_interrupt();
}

bool is_system_routine(Isr handler) {
  return handler == bios_timer_routine || handler == bios_keyboard_routine || handler == bios_rtc_routine ||
         handler == default_irq_routine || handler == default_slave_routine;
}

void install_bios(Machine& m) {
  // Vectors 08h-0Fh belong to IRQ 0-7 and 70h-77h to IRQ 8-15. The defaults go in first because
  // the three specific routines then replace theirs.
  for (int v = 0x08; v < 0x10; ++v) m.vectors[v] = default_irq_routine;
  for (int v = 0x70; v < 0x78; ++v) m.vectors[v] = default_slave_routine;
  m.vectors[0x08] = bios_timer_routine;
  m.vectors[0x09] = bios_keyboard_routine;
  m.vectors[0x70] = bios_rtc_routine;
  auto write16 = [&m](uint16_t offset, uint16_t value) {
    m.bda[offset] = static_cast<uint8_t>(value);
    m.bda[offset + 1] = static_cast<uint8_t>(value >> 8);
  };
  write16(kBdaKeyFlags, 0x0020);  // Num Lock on, as most machines start
  write16(kBdaKeyHead, kBufferStart);
  write16(kBdaKeyTail, kBufferStart);
  write16(0x80, kBufferStart);  // buffer start and end offsets
  write16(0x82, kBufferEnd);
  m.bda[0x49] = 0x03;
  write16(0x4A, 80);
}

}  // namespace pc
