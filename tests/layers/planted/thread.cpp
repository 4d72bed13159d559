// expect: host_thread__the_machine_runs_on_one_thread_wait_with_pc_wait_until
#include <thread>

void work() {
  std::thread worker([] {});
  // Without the join, destroying a joinable thread would call std::terminate.
  worker.join();
}
