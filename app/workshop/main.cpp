// wormpit-workshop: a sprite and picture workshop in mode 13h.
#include <string>

#include "app/workshop/workshop.h"
#include "wormpit/runtime/program.h"

namespace {

// Adjacent literals joined into one string; the leading newline sets it off from the options
// printed before it. The text is written by hand and not derived from the key handling, so a key
// changed in one of the views has to be changed here as well.
const char kKeys[] =
    "\n"
    "Keys:\n"
    "  start screen   F1 KOL sprites, F2 PCX pictures, F3 PAL palettes, F4 all files\n"
    "                 (each opens the file box); Esc leaves the workshop\n"
    "  file box       arrows, Page Up/Down, Home, End or the mouse move; Enter or a click\n"
    "                 opens a file or enters a directory; Esc or the right button cancels;\n"
    "                 Delete moves the highlighted file to the Trash at once\n"
    "  sprite         arrows, Page Up/Down, Home, End or a click pick a frame; = (keypad +)\n"
    "                 and - zoom 1, 2, 4 or 8 times; Shift and an arrow move the view of a\n"
    "                 large frame; Delete deletes the frame; A grabs a rectangle as a new\n"
    "                 last frame, I inserts it before the frame picked (drag with the left\n"
    "                 button on the last picture opened, or on the sprite's own screen; Esc\n"
    "                 cancels); S saves under a name typed in the text field (Enter saves,\n"
    "                 Esc cancels; .KOL is added to a name without an extension); T makes\n"
    "                 the colour under the pointer transparent (colour 0) in the frame\n"
    "                 picked; H shows the next part of the help line; Esc goes back (twice\n"
    "                 with unsaved changes)\n"
    "  picture        O fades out, I fades in, G turns grey, Left/Right held cycle colours\n"
    "                 1 to 255, M remaps to a palette chosen in the file box, N counts the\n"
    "                 colours, T turns the colour under the pointer into colour 0 (which\n"
    "                 frames grabbed from the picture take as transparent), S saves (.PCX is\n"
    "                 added when no extension is given), H shows the other half of the help\n"
    "                 line or hides it; Esc goes back (twice with unsaved changes)\n"
    "  sprite, picture  Ctrl+Z undoes an edit, Ctrl+Y redoes it (64 steps)\n"
    "  palette        the pointer or the arrows pick an entry and show its components;\n"
    "                 Esc goes back\n";

// Called by run_program with a running session, which it needs but does not use by name. `objects`
// is declared before the Workshop that is built on it, so it is destroyed after it.
int RunWorkshop(pc::Session&) {
  workshop::Objects objects;
  workshop::Workshop w(objects);
  return w.Run();
}

}  // namespace

// Only puts together the help text and the options; run_program does the rest, calls RunWorkshop,
// and its result is the exit status.
int main(int argc, char** argv) {
  // The first piece is made a std::string because two literals cannot be joined with +. The order
  // of the pieces is the order on the screen: usage, options, workshop keys, window keys.
  const std::string usage = std::string("usage: wormpit-workshop [options]\n") +
                            "A sprite (KOL), picture (PCX) and palette (PAL) workshop.\n" +
                            pc::platform_options_help() + pc::option_values_help() + kKeys +
                            pc::window_keys_help();
  pc::OptionSet options;
  options.program_name = "wormpit workshop";
  return pc::run_program(argc, argv, usage, options, RunWorkshop);
}
