#include "wormpit/pc/mouse_driver.h"

#include <algorithm>

#include "wormpit/pc/machine.h"

namespace pc {

void MouseDriver::clamp() {
  x_ = std::clamp(x_, min_x_, max_x_);
  y_ = std::clamp(y_, min_y_, max_y_);
}

void MouseDriver::call(MouseRegs& r) {
  switch (r.ax) {
    case 0x00:  // reset and status
      x_ = 320;
      // The buttons are left alone, since they follow the host's reports and may be held down
      // during a reset.
      y_ = 100;
      min_x_ = 0, max_x_ = 639, min_y_ = 0, max_y_ = 199;
      mask_ = 0;
      handler_ = nullptr;
      wheel_asked_ = false;
      wheel_ = 0;
      r.ax = 0xFFFF;
      r.bx = 2;
      break;
    case 0x03:  // position and buttons; with the wheel extension, BH the wheel's steps since
      r.bx = buttons_;
      if (wheel_asked_) {
        // host_wheel keeps the count within a signed byte, and the buttons fill only bits 0-2, so
        // the two never overlap: -1 step with the left button down gives BX = FF01h.
        r.bx |= static_cast<uint16_t>(static_cast<uint8_t>(static_cast<int8_t>(wheel_)) << 8);
        wheel_ = 0;
      }
      r.cx = static_cast<uint16_t>(x_);
      r.dx = static_cast<uint16_t>(y_);
      break;
    case 0x04:  // set position
      x_ = static_cast<int16_t>(r.cx);
      y_ = static_cast<int16_t>(r.dx);
      clamp();
      break;
    case 0x07:  // horizontal range
      // Signed, and accepted in either order. Sorting the limits matters because std::clamp needs
      // the lower one first.
      min_x_ = std::min<int>(static_cast<int16_t>(r.cx), static_cast<int16_t>(r.dx));
      max_x_ = std::max<int>(static_cast<int16_t>(r.cx), static_cast<int16_t>(r.dx));
      clamp();
      break;
    case 0x08:  // vertical range
      min_y_ = std::min<int>(static_cast<int16_t>(r.cx), static_cast<int16_t>(r.dx));
      max_y_ = std::max<int>(static_cast<int16_t>(r.cx), static_cast<int16_t>(r.dx));
      clamp();
      break;
    case 0x11:  // the wheel extension: its signature in AX, one wheel in CX bit 0, BX buttons
      wheel_asked_ = true;
      wheel_ = 0;
      r.ax = kWheelSignature;
      r.bx = 3;
      r.cx = 1;
      break;
    case 0x0C:  // set event handler
      mask_ = r.cx;
      handler_ = r.handler;
      break;
    case 0x0F:  // mickey to pixel ratio
      mickey_x_ = r.cx;
      mickey_y_ = r.dx;
      break;
    case 0x13:  // double-speed threshold
      double_speed_ = r.dx;
      break;
    case 0x14: {  // exchange event handlers
      const uint16_t old_mask = mask_;
      const MouseRegs::Handler old_handler = handler_;
      mask_ = r.cx;
      handler_ = r.handler;
      r.cx = old_mask;
      r.handler = old_handler;
      break;
    }
    default:
      break;
  }
}

void MouseDriver::host_wheel(int steps) {
  if (wheel_asked_) wheel_ = std::clamp(wheel_ + steps, -128, 127);
}

void MouseDriver::report(int x, int y, uint16_t buttons) {
  // Behind a button change that waits to be seen, movements with the same buttons are merged,
  // so that a program that never polls cannot make the queue grow.
  const size_t n = reports_.size();
  if (change_unseen_ && n >= 2 && reports_[n - 1].buttons == buttons && reports_[n - 2].buttons == buttons) {
    reports_.back() = {x, y, buttons};
    return;
  }
  reports_.push_back({x, y, buttons});
}

bool MouseDriver::run() {
  bool handled = false;
  while (report_may_go()) {
    const Report r = reports_.front();
    reports_.pop_front();
    change_unseen_ = change_unseen_ || (r.buttons & 7) != buttons_;
    const uint16_t events = take(r);
    if (MouseRegs::Handler handler = handler_for(events)) {
      HandlerScope scope;
      handled = true;
      handler(events, buttons_, static_cast<int16_t>(x_), static_cast<int16_t>(y_));
    }
  }
  return handled;
}

uint16_t MouseDriver::take(const Report& r) {
  const int old_x = x_, old_y = y_;
  x_ = r.x;
  y_ = r.y;
  clamp();
  uint16_t events = (x_ != old_x || y_ != old_y) ? 0x01 : 0;
  const uint16_t pressed = static_cast<uint16_t>(r.buttons & ~buttons_);
  const uint16_t released = static_cast<uint16_t>(buttons_ & ~r.buttons);
  for (int b = 0; b < 3; ++b) {
    if (pressed & (1u << b)) events |= static_cast<uint16_t>(1u << (1 + 2 * b));
    if (released & (1u << b)) events |= static_cast<uint16_t>(1u << (2 + 2 * b));
  }
  buttons_ = r.buttons & 7;
  return events;
}

MouseRegs::Handler MouseDriver::handler_for(uint16_t events) const {
  return (events & mask_) ? handler_ : nullptr;
}

}  // namespace pc
