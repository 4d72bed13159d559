// expect: host_ifstream__open_files_through_wormpit_pc_files_h
#include <fstream>

// The temporary stream closes itself; good() is false if opening failed.
bool exists() { return std::ifstream("ru.map").good(); }
