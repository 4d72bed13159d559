// expect: host_getenv__settings_come_through_the_runtimes_options
#include <cstdlib>

// getenv gives null when HOME is not set.
const char* home() { return std::getenv("HOME"); }
