// wormpit-tool commands for KOL sprite files.
#pragma once

namespace tool {

// kol2png FILE.kol FRAME OUT.png [--pal FILE.pal]: one frame at its own size as RGBA, colour 0
// transparent. argv[0] is the command's name. Returns the exit status.
int run_kol2png(int argc, char** argv);

// png2kol OUT.kol IN.png [IN.png ...] --pal FILE.pal: each picture becomes a frame, in order;
// opaque pixels take the nearest palette entry other than 0, fully transparent ones colour 0.
int run_png2kol(int argc, char** argv);

}  // namespace tool
