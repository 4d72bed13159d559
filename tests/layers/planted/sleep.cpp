// expect: host_thread__the_machine_runs_on_one_thread_wait_with_pc_wait_until
#include <chrono>
#include <thread>

// sleep_for blocks the calling thread for at least 5 milliseconds.
void nap() { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }
