// expect: host_fopen__open_files_through_wormpit_pc_files_h
#include <cstdio>

// fopen gives null when the file cannot be opened, hence false.
bool exists() {
  std::FILE* f = std::fopen("ru.map", "rb");
  return f != nullptr;
}
