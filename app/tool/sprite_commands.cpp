#include "app/tool/sprite_commands.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/capture.h"
#include "platform/session.h"
#include "sprite/sprite.h"
#include "video/screen.h"

namespace tool {

namespace {

const char kKol2PngUsage[] = "usage: wormpit-tool kol2png FILE.kol FRAME OUT.png [--pal FILE.pal]\n";

int UsageError(const char* name, const std::string& problem, const char* usage) {
  std::fprintf(stderr, "%s: %s\n%s", name, problem.c_str(), usage);
  return 2;
}

int Failure(const char* name, const std::string& problem) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", name, problem.c_str());
  return 1;
}

// A file the tool was handed must at least open; the library's own message says the rest.
bool Readable(const std::string& path, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    error = "cannot open '" + path + "': " + std::strerror(errno);
    return false;
  }
  std::fclose(f);
  return true;
}

bool ParseFrameNumber(const char* text, long& number) {
  char* end = nullptr;
  errno = 0;
  number = std::strtol(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && number >= 0 && number <= 32767;
}

}  // namespace

int run_kol2png(int argc, char** argv) {
  const char* name = argv[0];
  std::vector<std::string> positional;
  std::string palFile;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      std::fputs(kKol2PngUsage, stdout);
      return 0;
    }
    if (arg == "--pal") {
      if (i + 1 >= argc) return UsageError(name, "--pal needs a file", kKol2PngUsage);
      palFile = argv[++i];
    } else if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
      return UsageError(name, "unknown option '" + arg + "'", kKol2PngUsage);
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 3) return UsageError(name, "expected FILE.kol FRAME OUT.png", kKol2PngUsage);
  long frameNumber;
  if (!ParseFrameNumber(positional[1].c_str(), frameNumber)) {
    return UsageError(name, "FRAME must be a frame number, not '" + positional[1] + "'", kKol2PngUsage);
  }
  const std::string& kolFile = positional[0];
  const std::string& pngFile = positional[2];

  std::string error;
  if (!Readable(kolFile, error) || (!palFile.empty() && !Readable(palFile, error))) return Failure(name, error);

  pc::Options options;
  options.headless = true;
  pc::Session session(options);
  Sprite sprite;  // its mode set leaves the default colours in `palette`
  uint8_t colours[768];
  std::memcpy(colours, palette, sizeof colours);
  if (!palFile.empty() && Screen::LoadPalFile(palFile.c_str(), 2, colours) != 0) {
    return Failure(name, "cannot read the palette file '" + palFile + "'");
  }
  if (sprite.LoadSprFile(kolFile.c_str()) != 0) {
    return Failure(name, "cannot read the sprite file '" + kolFile + "'");
  }
  if (frameNumber >= sprite.frameNum) {
    return Failure(name, "'" + kolFile + "' has " + std::to_string(sprite.frameNum) + " frames, no frame " +
                             std::to_string(frameNumber));
  }
  const SprFrame& frame = sprite.frame[static_cast<size_t>(frameNumber)];
  std::vector<uint8_t> rgba;
  for (int i = 0; i < frame.xLen * frame.yLen; ++i) {
    const uint8_t index = frame.image[static_cast<size_t>(i)];
    for (int c = 0; c < 3; ++c) rgba.push_back(pc::dac_to_8bit(colours[index * 3 + c] & 0x3F));
    rgba.push_back(index == keyColor ? 0 : 255);
  }
  if (!pc::write_png(pngFile, rgba.data(), frame.xLen, frame.yLen, 4, error)) return Failure(name, error);
  return 0;
}

}  // namespace tool
