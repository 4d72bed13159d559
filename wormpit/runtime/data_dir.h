// Where a program finds its data files: the directory given with --data; else the current
// directory when it holds any of them; else the installed data directory, found from the
// executable's own directory so that an install moved elsewhere still finds its data.
#pragma once

#include <string>
#include <vector>

namespace pc {

struct DataPlaces {
  std::string chosen;               // the directory the program reads from
  std::vector<std::string> looked;  // every directory looked in, in order, the chosen one too
};

// Looks in `current`, then in `installed` (empty: none), for any of `files` (names looked up
// without regard to case, as the program opens them). When neither holds one, the current
// directory stays chosen, so the program's own message says what is missing.
DataPlaces find_data_places(const std::string& current, const std::string& installed,
                            const std::vector<std::string>& files);

// The directory of the running executable, or "" when it cannot be told.
std::string executable_dir();

// "DIR" or "DIR1 and DIR2" or "DIR1, DIR2 and DIR3", for a message.
std::string list_places(const std::vector<std::string>& places);

}  // namespace pc
