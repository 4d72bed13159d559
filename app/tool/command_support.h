// What the converter commands share: their command lines, their messages, colour matching.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tool {

// Prints the problem and the usage on standard error; the status of a usage error.
int UsageError(const char* name, const std::string& problem, const char* usage);
// Prints the problem after whatever the library printed; the status of a failure.
int Failure(const char* name, const std::string& problem);
// A file the tool was handed must be a regular file it may read (found without opening it, so
// the file is opened once, by the library); the library's own message says the rest.
bool Readable(const std::string& path, std::string& error);
// A palette file must open and hold exactly the 768 bytes of 256 colours.
bool PaletteFile(const std::string& path, std::string& error);

// True when the command line asks for the command's help, which is then printed.
bool ShowsHelp(int argc, char** argv, const char* usage);

// "cannot write 'PATH'" with the system's reason for the last failure (errno).
std::string CannotWrite(const std::string& path);

// Plain arguments and the value of --pal.
struct Arguments {
  std::vector<std::string> positional;
  std::string palFile;
};

// Reads a command line of plain arguments, --help and (where the command takes it) --pal
// FILE. False when the command is done: help printed, or a usage error; `status` says which.
bool ParseArguments(int argc, char** argv, bool takesPal, const char* usage, Arguments& args, int& status);

// The entry from `first` up of a 6-bit colour table that looks nearest to an 8-bit colour
// on the screen; ties go to the lowest index.
uint8_t NearestEntry(const uint8_t* table, const uint8_t* rgb, int first);

}  // namespace tool
