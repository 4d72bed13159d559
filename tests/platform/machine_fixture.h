// A headless machine for tests, with helpers to count interrupts.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "wormpit/pc/machine.h"
#include "wormpit/pc/pc.h"
#include "wormpit/runtime/session.h"

namespace pc_test {

// Each test gets its own headless session, made before the body and dropped after it, so no
// machine state carries over through the fixture.
class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::Options o;
    o.headless = true;
    session_ = std::make_unique<pc::Session>(o);
  }
  void TearDown() override { session_.reset(); }

  pc::Machine& m() { return session_->machine(); }
  void advance(pc::Time t) {
    m().advance_to(t);
  }
  void program_channel0(uint32_t divisor) {
    // 0x36 selects channel 0, low byte then high byte, so the two data writes must follow in that
    // order; divisor 0 counts as 65536.
    pc::outp(0x43, 0x36);
    pc::outp(0x40, static_cast<uint8_t>(divisor));
    pc::outp(0x40, static_cast<uint8_t>(divisor >> 8));
  }

  std::unique_ptr<pc::Session> session_;
};

}  // namespace pc_test
