// expect: host_clock__emulated_time_is_pc_now_of_wormpit_pc_pc_h
#include <chrono>

// Counted in the clock's own tick unit, from an unspecified epoch.
long long ticks() { return std::chrono::steady_clock::now().time_since_epoch().count(); }
