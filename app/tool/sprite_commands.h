// wormpit-tool commands for KOL sprite files.
#pragma once

namespace tool {

// kol2png FILE.kol FRAME OUT.png [--pal FILE.pal]: one frame at its own size as RGBA, colour 0
// transparent. argv[0] is the command's name. Returns the exit status.
int run_kol2png(int argc, char** argv);

}  // namespace tool
