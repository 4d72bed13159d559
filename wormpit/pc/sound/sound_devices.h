// The sound devices of the virtual PC: the FM chip, the sample card's DSP, the PC speaker and
// the parallel-port DAC, on their ports and in the mixer.
#pragma once

namespace pc {

class Machine;

// Builds the devices, attaches them to their ports and adds them to the mixer; the machine
// owns them.
void install_sound_devices(Machine& m);

}  // namespace pc
