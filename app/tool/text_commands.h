// wormpit-tool text and font: text drawn with the library's fonts, and the built-in fonts as
// font files.
#pragma once

namespace tool {

extern const char kTextUsage[];
extern const char kFontUsage[];

// argv[0] is the command's name; the return value is the exit status.
int run_text(int argc, char** argv);
int run_font(int argc, char** argv);

}  // namespace tool
