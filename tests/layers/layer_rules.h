// The rules of the tree, read from the tables beside this file: which folder may include which
// (layers.txt), and where the host's own facilities may be used (host_calls.txt).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace layers {

struct Violation {
  std::string file;  // relative to the root
  int line = 0;
  std::string what;
};

// Checks every C and C++ source git knows under `root` (tracked, or new and not ignored; not
// the fuzz corpus) against the layer table: returns the includes, in any form, that go up or
// sideways, and the files no folder holds. An unreadable or malformed table is reported as a
// violation of the table itself, a root git cannot list as a violation of the root.
std::vector<Violation> check_includes(const std::filesystem::path& root, const std::filesystem::path& table);

// Checks the sources git knows in wormpit/ and game/ under `root` against the host-call table.
std::vector<Violation> check_host_calls(const std::filesystem::path& root, const std::filesystem::path& table);

// A static library of the tree and the folder its sources are in.
struct Library {
  std::string folder;
  std::filesystem::path archive;
};

// Checks the libraries' symbols against the layer table: a call into a library of a folder the
// caller's may not include is a violation even where no include shows it (a function declared
// by hand). The runtime's calls of the backends' registrations are the one way up the table
// allows, as the runtime is built with the backends it registers.
std::vector<Violation> check_links(const std::filesystem::path& table, const std::vector<Library>& libraries);

std::string describe(const std::vector<Violation>& violations);

}  // namespace layers
