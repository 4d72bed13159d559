// wormpit-tool ims: a score played with its bank through the game's player, clock and FM
// chip; captured to WAV and DRO in emulated time, or played live.
#pragma once

namespace tool {

int run_ims(int argc, char** argv);
// wormpit-tool fmcompare: the same play, with our FM core held against the reference.
int run_fmcompare(int argc, char** argv);

}  // namespace tool
