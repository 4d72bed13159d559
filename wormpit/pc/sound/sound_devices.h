// The sound devices of the virtual PC: the FM chip, the sample card's DSP, the PC speaker and
// the parallel-port DAC, on their ports and in the mixer.
#pragma once

#include "wormpit/pc/sound/fm_synthesizer.h"

namespace pc {

class Machine;

// Builds the devices, attaches them to their ports and adds them to the mixer; the machine
// owns them. The FM chip sounds through the given engine.
void install_sound_devices(Machine& m, FmEngine fm);

}  // namespace pc
