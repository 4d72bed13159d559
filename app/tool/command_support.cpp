/*
 * Parses command lines, checks input files and builds messages for the converter commands.
 * UsageError and Failure print to standard error and hand back 2 or 1, which a command can return
 * as its exit status. The checks and the parser return false when the command has to stop: the
 * checks leave the reason in `error`, the parser leaves the exit status in `status`. No state is
 * kept between calls, apart from the errno that CannotWrite reads.
 */
#include "app/tool/command_support.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "wormpit/pc/files.h"
#include "wormpit/runtime/capture.h"
#include "wormpit/runtime/output_line.h"

namespace tool {

namespace {

constexpr uintmax_t kPaletteBytes = 768;

}  // namespace

int UsageError(const char* name, const std::string& problem, const char* usage) {
  std::fprintf(stderr, "%s: %s\n%s", name, problem.c_str(), usage);
  return 2;
}

int Failure(const char* name, const std::string& problem) {
  pc::end_output_line();  // the library's own message comes first, on its own line
  std::fprintf(stderr, "%s: %s\n", name, problem.c_str());
  return 1;
}

bool Readable(const std::string& path, std::string& error) { return pc::check_input(path, error); }

std::string CannotWrite(const std::string& path) {
  // With errno at 0 strerror would describe a success, so EIO stands in.
  return "cannot write '" + path + "': " + std::strerror(errno != 0 ? errno : EIO);
}

bool PaletteFile(const std::string& path, std::string& error) {
  if (!Readable(path, error)) return false;
  std::error_code failure;
  // The error_code overload reports a failure through `failure`; the other overload would throw.
  const uintmax_t size = std::filesystem::file_size(path, failure);
  if (failure) {
    error = "cannot read the palette file '" + path + "': " + failure.message();
    return false;
  }
  if (size != kPaletteBytes) {
    error = "'" + path + "' is " + std::to_string(size) +
            " bytes long; a palette file holds 768 (256 colours of red, green and blue)";
    return false;
  }
  return true;
}

bool ShowsHelp(int argc, char** argv, const char* usage) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(usage, stdout);
      return true;
    }
  }
  return false;
}

bool ParseArguments(int argc, char** argv, bool takesPal, const char* usage, Arguments& args, int& status) {
  bool help = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      // Help is only noted here, so a usage error later on the line still wins and gives status 2.
      help = true;
    } else if (takesPal && arg == "--pal") {
      if (i + 1 >= argc) {
        status = UsageError(argv[0], "--pal needs a file", usage);
        return false;
      }
      args.palFile = argv[++i];
    } else if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
      status = UsageError(argv[0], "unknown option '" + arg + "'", usage);
      return false;
    } else {
      // A word with a single dash, such as "-x", also lands here.
      args.positional.push_back(arg);
    }
  }
  if (help) {
    std::fputs(usage, stdout);
    status = 0;
    return false;
  }
  return true;
}

uint8_t NearestEntry(const uint8_t* table, const uint8_t* rgb, int first) {
  int best = first;
  // -1 marks that no entry has been measured yet. The strict comparison below keeps the earlier of
  // two equally near entries.
  long bestDistance = -1;
  for (int i = first; i < 256; ++i) {
    long distance = 0;
    for (int c = 0; c < 3; ++c) {
      const long d = pc::dac_to_8bit(table[i * 3 + c] & 0x3F) - rgb[c];
      distance += d * d;
    }
    if (bestDistance < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return static_cast<uint8_t>(best);
}

}  // namespace tool
