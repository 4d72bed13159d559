/*
 * Runs a machine with no window and no real waiting: the program's clock is the machine's emulated
 * time, sleep() moves it forward at once, and pictures handed over are dropped.
 */
#include "wormpit/backends/headless/headless_host.h"

#include <algorithm>
#include <mutex>

#include "wormpit/host/host.h"
#include "wormpit/pc/machine.h"

namespace pc {

namespace {

class HeadlessHost : public Host {
 public:
  explicit HeadlessHost(Machine& m) : machine_(&m) {}

  Time program_now() override { return machine_->time(); }
  void pump(HostEvents&) override {}

  // Emulated time jumps to the earliest of the wake time and the next interrupt.
  void sleep(HostEvents&, Time wake, bool) override {
    std::lock_guard guard(machine_->lock);
    const Time target = std::min(wake, machine_->next_event());
    // Time never runs backwards: with the clock at 60, a wake time of 50 and an interrupt at 80,
    // the target 50 is raised to 60.
    machine_->advance_to(std::max(target, machine_->time()));
  }

  bool ready_to_present(Time now) override { return refresh_.ready(now); }
  Time next_present_time() const override { return refresh_.next(); }
  bool shows_pictures() const override { return false; }
  void present(const uint8_t*) override {}
  void restart(Machine& machine) override {
    machine_ = &machine;
    // Refresh times reckoned before the restart must not pace the pictures after it.
    refresh_.reset();
  }

 private:
  Machine* machine_;
  RefreshPacer refresh_;
};

}  // namespace

void register_headless_backend() {
  register_backend({"headless", false, [](Machine& machine, const HostSetup&) -> std::unique_ptr<Host> {
                      return std::make_unique<HeadlessHost>(machine);
                    }});
}

}  // namespace pc
