// Where a program finds its data files: the directory given with --data; else the current
// directory when it holds the data set; else the installed data directory, found from the
// executable's own directory so that an install moved elsewhere still finds its data.
#pragma once

#include <string>
#include <vector>

namespace pc {

struct DataPlaces {
  std::string chosen;               // the directory the program reads from; "" when none holds the set
  std::vector<std::string> looked;  // every directory looked in, in order, the chosen one too
};

// Looks in `current`, then in `installed` (empty: none), for a directory that holds every one
// of `files` (names looked up without regard to case, as the program opens them): one stray
// data file does not make a directory the data's.
DataPlaces find_data_places(const std::string& current, const std::string& installed,
                            const std::vector<std::string>& files);

// Those of `files` that `dir` lacks as regular files, in the order given.
std::vector<std::string> missing_files(const std::string& dir, const std::vector<std::string>& files);

// Why no directory looked in is the data's: "DIR lacks a and b; DIR2 lacks c", for a message.
std::string describe_missing(const std::vector<std::string>& looked, const std::vector<std::string>& files);

// The directory of the running executable, or "" when it cannot be told.
std::string executable_dir();

// "DIR" or "DIR1 and DIR2" or "DIR1, DIR2 and DIR3", for a message.
std::string list_places(const std::vector<std::string>& places);

}  // namespace pc
