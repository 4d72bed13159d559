// wormpit-tool commands for PCX files.
#pragma once

namespace tool {

// pcx2png IN.pcx OUT.png: the image with its palette as an RGB picture of its own size.
// argv[0] is the command's name. Returns the exit status.
int run_pcx2png(int argc, char** argv);

// png2pcx IN.png OUT.pcx [--pal FILE.pal]: the picture mapped to the palette (the picture's
// own colours, up to 256, without --pal) and saved as a PCX file.
int run_png2pcx(int argc, char** argv);

}  // namespace tool
