/*
 * Takes single frames out of KOL sprite files as PNG pictures and builds sprite files from PNG
 * pictures. Each command checks its arguments, starts a headless session and only then creates the
 * Sprite that loads or collects the frames. Frames hold colour indices, so a palette is needed
 * both ways: to colour an extracted frame, and to match a picture's pixels to entries.
 * Transparency travels as the index `keyColor` on the sprite side and as alpha 0 on the PNG side.
 */
#include "app/tool/sprite_commands.h"

#include "app/tool/command_support.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "wormpit/runtime/capture.h"
#include "wormpit/runtime/session.h"
#include "wormpit/sprite/sprite.h"
#include "wormpit/video/screen.h"

using namespace wormpit;

namespace tool {

namespace {

const char kKol2PngUsage[] = "usage: wormpit-tool kol2png FILE.kol FRAME OUT.png [--pal FILE.pal]\n";
const char kPng2KolUsage[] = "usage: wormpit-tool png2kol OUT.kol IN.png [IN.png ...] --pal FILE.pal\n";

// Accepts a whole decimal number from 0 to 32767. "12" passes; "12a" fails because `end` stops at
// the a, and an empty string because `end` never leaves `text`.
bool ParseFrameNumber(const char* text, long& number) {
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old value would reject a
  // good number.
  errno = 0;
  number = std::strtol(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && number >= 0 && number <= 32767;
}

}  // namespace

int run_kol2png(int argc, char** argv) {
  const char* name = argv[0];
  Arguments args;
  int status = 0;
  if (!ParseArguments(argc, argv, true, kKol2PngUsage, args, status)) return status;
  const std::vector<std::string>& positional = args.positional;
  const std::string& palFile = args.palFile;
  if (positional.size() != 3) return UsageError(name, "expected FILE.kol FRAME OUT.png", kKol2PngUsage);
  long frameNumber;
  if (!ParseFrameNumber(positional[1].c_str(), frameNumber)) {
    return UsageError(name, "FRAME must be a frame number, not '" + positional[1] + "'", kKol2PngUsage);
  }
  const std::string& kolFile = positional[0];
  const std::string& pngFile = positional[2];

  std::string error;
  if (!Readable(kolFile, error) || (!palFile.empty() && !PaletteFile(palFile, error))) return Failure(name, error);

  pc::Options options;
  options.headless = true;
  pc::Session session(options);
  Sprite sprite;  // its mode set leaves the default colours in `palette`
  uint8_t colours[768];
  // A copy, so that a --pal file replaces the colours used for the PNG without touching `palette`.
  std::memcpy(colours, palette, sizeof colours);
  if (!palFile.empty() && Screen::LoadPalFile(palFile.c_str(), 2, colours) != 0) {
    return Failure(name, "cannot read the palette file '" + palFile + "'");
  }
  if (sprite.LoadSprFile(kolFile.c_str()) != 0) {
    return Failure(name, "cannot read the sprite file '" + kolFile + "'");
  }
  // Frames count from 0: a sprite with 5 frames takes 0 to 4. The index below relies on this test.
  if (frameNumber >= sprite.frameNum) {
    return Failure(name, "'" + kolFile + "' has " + std::to_string(sprite.frameNum) + " frames, no frame " +
                             std::to_string(frameNumber));
  }
  const SprFrame& frame = sprite.frame[static_cast<size_t>(frameNumber)];
  std::vector<uint8_t> rgba;
  // A frame's pixels are packed row after row at its own width, in the order the PNG needs, so one
  // running index is enough.
  for (int i = 0; i < frame.xLen * frame.yLen; ++i) {
    const uint8_t index = frame.image[static_cast<size_t>(i)];
    // The mask keeps the six bits of a palette component, so the conversion gets 0 to 63 even if a
    // byte in the table is larger.
    for (int c = 0; c < 3; ++c) rgba.push_back(pc::dac_to_8bit(colours[index * 3 + c] & 0x3F));
    rgba.push_back(index == keyColor ? 0 : 255);
  }
  if (!pc::write_png(pngFile, rgba.data(), frame.xLen, frame.yLen, 4, error)) return Failure(name, error);
  return 0;
}

int run_png2kol(int argc, char** argv) {
  const char* name = argv[0];
  Arguments args;
  int status = 0;
  if (!ParseArguments(argc, argv, true, kPng2KolUsage, args, status)) return status;
  if (args.positional.size() < 2) return UsageError(name, "expected OUT.kol and at least one IN.png", kPng2KolUsage);
  if (args.palFile.empty()) return UsageError(name, "--pal FILE.pal is required", kPng2KolUsage);
  const std::string& kolFile = args.positional[0];
  std::string error;
  if (!PaletteFile(args.palFile, error)) return Failure(name, error);

  pc::Options options;
  options.headless = true;
  pc::Session session(options);
  Sprite sprite;
  // Must follow the Sprite's construction, whose mode set puts the default colours in `palette`
  // and would overwrite these.
  if (Screen::LoadPalFile(args.palFile.c_str(), 3, palette) != 0) {
    return Failure(name, "cannot read the palette file '" + args.palFile + "'");
  }
  // One page serves all the pictures and is not cleared between them: each picture fills the whole
  // rectangle that its AddFrame call names.
  std::vector<uint8_t> page(kPageSize);
  for (size_t n = 1; n < args.positional.size(); ++n) {
    const std::string& pngFile = args.positional[n];
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    if (!pc::read_png(pngFile, rgba, width, height, error, kScreenWidth, kScreenHeight)) return Failure(name, error);
    // A second limit besides the screen size that read_png is given: 320 x 102 is 32640 pixels and
    // passes, 320 x 103 is 32960 and does not.
    if (width * height > 32767) {
      return Failure(name, "'" + pngFile + "' is " + std::to_string(width) + " x " + std::to_string(height) +
                               ": a frame fits on the screen and has at most 32767 pixels");
    }
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const uint8_t* pixel = &rgba[static_cast<size_t>((y * width + x) * 4)];
        // Only alpha 0 is transparent; a pixel with alpha 1 already counts as opaque. The search
        // leaves out entry 0, so an opaque black pixel does not turn into the transparent colour.
        page[static_cast<size_t>(y * kScreenWidth + x)] = pixel[3] == 0 ? keyColor : NearestEntry(palette, pixel, 1);
      }
    if (sprite.AddFrame(0, 0, static_cast<int16_t>(width - 1), static_cast<int16_t>(height - 1), page.data()) != 0) {
      return Failure(name, "cannot add '" + pngFile + "' as a frame");
    }
  }
  // Reached only when every picture has become a frame, so a bad picture ends the command before
  // the output file is written.
  errno = 0;
  if (sprite.SaveSprFile(kolFile.c_str()) != 0) return Failure(name, CannotWrite(kolFile));
  return 0;
}

}  // namespace tool
