// The system's own interrupt routines behind the vectors the engine chains to, and the BIOS
// data area as the system leaves it at start.
#pragma once

namespace pc {

class Machine;

// Fills the vector table with the system's routines and sets up the BIOS data area.
void install_bios(Machine& m);

// Vector 8: counts the tick at 0040:006C (midnight rollover at 0040:0070) and ends the interrupt.
void bios_timer_routine();
// Vector 9: reads port 60h, keeps the flag word and the key buffer, ends the interrupt.
void bios_keyboard_routine();

using Isr = void (*)();
// Whether a handler is one of the system's own routines (not the program's).
bool is_system_routine(Isr handler);

}  // namespace pc
