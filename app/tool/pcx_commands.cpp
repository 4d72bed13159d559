/*
 * Converts 256-colour pictures between PCX and PNG in either direction. Both commands check their
 * arguments and input files before they start a headless session, then pass the pixels as colour
 * indices through a page buffer whose rows are kScreenWidth apart, whatever the picture's width.
 * Reading a PCX file leaves its colours in the global `palette`, from which the PNG is coloured.
 * Writing one goes the other way: a local table is filled first and set as the current palette
 * before the save.
 */
#include "app/tool/pcx_commands.h"

#include "app/tool/command_support.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "wormpit/runtime/capture.h"
#include "wormpit/runtime/session.h"
#include "wormpit/video/pcx.h"
#include "wormpit/video/screen.h"

using namespace wormpit;

namespace tool {

namespace {

const char kPcx2PngUsage[] = "usage: wormpit-tool pcx2png IN.pcx OUT.png\n";
const char kPng2PcxUsage[] = "usage: wormpit-tool png2pcx IN.png OUT.pcx [--pal FILE.pal]\n";

pc::Options Headless() {
  pc::Options options;
  options.headless = true;
  return options;
}

using Colour = std::array<uint8_t, 3>;

}  // namespace

int run_pcx2png(int argc, char** argv) {
  const char* name = argv[0];
  Arguments args;
  int status = 0;
  // A false return means the command is over, and `status` already holds the exit status to hand
  // back.
  if (!ParseArguments(argc, argv, false, kPcx2PngUsage, args, status)) return status;
  if (args.positional.size() != 2) return UsageError(name, "expected two files", kPcx2PngUsage);
  const std::string& pcxFile = args.positional[0];
  const std::string& pngFile = args.positional[1];
  std::string error;
  if (!Readable(pcxFile, error)) return Failure(name, error);

  pc::Session session(Headless());
  Pcx256 pcx;
  if (pcx.ReadHeader(pcxFile.c_str()) != 0) return Failure(name, "'" + pcxFile + "' is not a PCX file");
  // Checked on the header alone, before any pixels are loaded.
  if (pcx.header.nplanes != 1 || pcx.header.bpp != 8) {
    return Failure(name, "'" + pcxFile + "' has " + std::to_string(pcx.header.nplanes) + " plane(s) of " +
                             std::to_string(pcx.header.bpp) + " bits; only 256-colour files (one 8-bit plane) are read");
  }
  // The header's corners are inclusive, hence the + 1: x1 = 0 and x2 = 319 give a width of 320.
  const int width = pcx.header.x2 - pcx.header.x1 + 1, height = pcx.header.y2 - pcx.header.y1 + 1;
  // Also bounds the loops below: the last pixel of the largest picture is at 199 * 320 + 319 =
  // 63999.
  if (width < 1 || height < 1 || width > kScreenWidth || height > kScreenHeight) {
    return Failure(name, "'" + pcxFile + "' holds an image of " + std::to_string(width) + " x " +
                             std::to_string(height) + " pixels; a page holds 1 x 1 to 320 x 200");
  }
  std::vector<uint8_t> page(kPageSize, 0);
  if (pcx.Load(pcxFile.c_str(), page.data(), 2) != 0) return Failure(name, "cannot read '" + pcxFile + "'");
  std::vector<uint8_t> rgb;
  rgb.reserve(static_cast<size_t>(width * height * 3));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Steps by the page's row length, not the picture's: pixel (5, 2) is at 2 * 320 + 5 = 645.
      const uint8_t index = page[static_cast<size_t>(y * kScreenWidth + x)];
      for (int c = 0; c < 3; ++c) rgb.push_back(pc::dac_to_8bit(palette[index * 3 + c]));
    }
  }
  if (!pc::write_png(pngFile, rgb.data(), width, height, 3, error)) return Failure(name, error);
  return 0;
}

int run_png2pcx(int argc, char** argv) {
  const char* name = argv[0];
  Arguments args;
  int status = 0;
  if (!ParseArguments(argc, argv, true, kPng2PcxUsage, args, status)) return status;
  if (args.positional.size() != 2) return UsageError(name, "expected two files", kPng2PcxUsage);
  const std::string& pngFile = args.positional[0];
  const std::string& pcxFile = args.positional[1];
  std::string error;
  if (!Readable(pngFile, error) || (!args.palFile.empty() && !PaletteFile(args.palFile, error))) {
    return Failure(name, error);
  }
  std::vector<uint8_t> rgba;
  int width = 0, height = 0;
  if (!pc::read_png(pngFile, rgba, width, height, error, kScreenWidth, kScreenHeight)) return Failure(name, error);

  pc::Session session(Headless());
  Pcx256 pcx;
  uint8_t table[768] = {};
  // The entry already given to each colour met so far. It saves a new palette search for repeated
  // colours and, without --pal, its size is also the next free entry.
  std::map<Colour, uint8_t> entryOf;
  if (!args.palFile.empty()) {
    if (Screen::LoadPalFile(args.palFile.c_str(), 2, table) != 0) {
      return Failure(name, "cannot read the palette file '" + args.palFile + "'");
    }
  }
  std::vector<uint8_t> page(kPageSize, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Four bytes per pixel, rows packed at the picture's own width. The fourth, alpha, is not
      // used.
      const uint8_t* p = &rgba[static_cast<size_t>((y * width + x) * 4)];
      const Colour colour{p[0], p[1], p[2]};
      auto found = entryOf.find(colour);
      if (found == entryOf.end()) {
        uint8_t entry = 0;
        if (!args.palFile.empty()) {
          // The last argument, 0, lets entry 0 be chosen too; png2kol passes 1 to keep it out.
          entry = NearestEntry(table, colour.data(), 0);
        } else if (entryOf.size() == 256) {
          // Tested before a new entry is made: the 256th colour gets entry 255, and a 257th would
          // wrap round to 0 in a uint8_t.
          return Failure(name, "'" + pngFile + "' has more than 256 colours; give a palette with --pal");
        } else {
          // The picture's own colours, in the order they first appear.
          entry = static_cast<uint8_t>(entryOf.size());
          // Palette components have six bits, so 255 becomes 63. Colours that differ only in the
          // low two bits, such as 252 and 255, still take separate entries.
          for (int c = 0; c < 3; ++c) table[entry * 3 + c] = static_cast<uint8_t>(colour[static_cast<size_t>(c)] >> 2);
        }
        found = entryOf.emplace(colour, entry).first;
      }
      page[static_cast<size_t>(y * kScreenWidth + x)] = found->second;
    }
  }
  // Saving takes the colours from the colour registers.
  Screen::SetPalette(table, 0, 256);
  // Cleared so that an errno left by an earlier call is not taken for the reason the save failed.
  errno = 0;
  if (pcx.Save(pcxFile.c_str(), 0, 0, static_cast<int16_t>(width - 1), static_cast<int16_t>(height - 1),
               page.data()) != 0) {
    return Failure(name, CannotWrite(pcxFile));
  }
  return 0;
}

}  // namespace tool
