#include "wormpit/backends/headless/headless_host.h"

#include <chrono>
#include <thread>

#include "wormpit/host/host.h"

namespace pc {

namespace {

// Nobody looks and nothing reports: the runtime's clock jumps, the pictures are made only on
// request and no sound plays.
class HeadlessHost : public Host {
 public:
  Time wall_now() override {
    const auto since = std::chrono::steady_clock::now() - start_;
    return ms_to_time(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
  }
  void pump(HostEvents&) override {}
  // No event ever comes.
  void wait_event(HostEvents&, Time timeout) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms(timeout)));
  }
  bool shows_pictures() const override { return false; }
  void present(const Picture&) override {}

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace

void register_headless_backend() {
  register_backend({"headless", false, [](const HostSetup&) -> std::unique_ptr<Host> {
                      return std::make_unique<HeadlessHost>();
                    }});
}

}  // namespace pc
