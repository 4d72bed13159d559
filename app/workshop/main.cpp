// wormpit-workshop: a sprite and picture workshop in mode 13h.
#include <string>

#include "app/workshop/workshop.h"
#include "wormpit/runtime/program.h"

namespace {

const char kKeys[] =
    "\n"
    "Keys:\n"
    "  start screen   F1 KOL sprites, F2 PCX pictures, F3 PAL palettes, F4 all files\n"
    "                 (each opens the file box); Esc leaves the workshop\n"
    "  file box       arrows, Page Up/Down, Home, End or the mouse move; Enter or a click\n"
    "                 opens a file or enters a directory; Esc or the right button cancels;\n"
    "                 Delete removes the highlighted file from the disk at once\n"
    "  sprite         arrows, Page Up/Down, Home, End or a click pick a frame; Delete deletes\n"
    "                 it; A grabs a rectangle as a new last frame, I inserts it before the\n"
    "                 frame picked (drag with the left button on the last picture opened, or\n"
    "                 on the sprite's own screen; Esc cancels); S saves under a name typed in\n"
    "                 the text field (Enter saves, Esc cancels; .KOL is added to a name\n"
    "                 without an extension); T makes the colour under the pointer\n"
    "                 transparent (colour 0) in the frame picked; H shows the other half\n"
    "                 of the help line; Esc goes back (twice with unsaved changes)\n"
    "  picture        O fades out, I fades in, G turns grey, Left/Right held cycle colours\n"
    "                 1 to 255, M remaps to a palette chosen in the file box, N counts the\n"
    "                 colours, T turns the colour under the pointer into colour 0 (which\n"
    "                 frames grabbed from the picture take as transparent), S saves (.PCX is\n"
    "                 added when no extension is given), H shows the other half of the help\n"
    "                 line or hides it; Esc goes back (twice with unsaved changes)\n"
    "  palette        the pointer or the arrows pick an entry and show its components;\n"
    "                 Esc goes back\n";

int RunWorkshop(pc::Session&) {
  workshop::Objects objects;
  workshop::Workshop w(objects);
  return w.Run();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string usage = std::string("usage: wormpit-workshop [options]\n") +
                            "A sprite (KOL), picture (PCX) and palette (PAL) workshop.\n" +
                            pc::platform_options_help() + pc::option_values_help() + kKeys;
  pc::OptionSet options;
  options.program_name = "wormpit workshop";
  return pc::run_program(argc, argv, usage, options, RunWorkshop);
}
