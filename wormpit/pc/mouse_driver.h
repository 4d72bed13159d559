// The mouse driver behind interrupt 33h: position in driver coordinates (x 0-639, y 0-199 in
// mode 13h), buttons, and the event handler it calls. Its own cursor is never drawn.
#pragma once

#include <cstdint>

#include "wormpit/pc/pc.h"

namespace pc {

class MouseDriver {
 public:
  // What function 11h answers in AX when the driver has the wheel extension: "WM".
  static constexpr uint16_t kWheelSignature = 0x574D;
  void call(MouseRegs& regs);
  // A host pointer report in driver coordinates. Returns the event mask bits it makes
  // (0 when nothing changed).
  uint16_t host_event(int x, int y, uint16_t buttons);
  // The host's wheel turned: positive steps towards the user, as the wheel extension of later
  // drivers counts them. Reported (in BH of function 03h) only once the program asked for the
  // extension with function 11h, so a program that knows nothing of it sees what it always did.
  void host_wheel(int steps);
  // The installed handler when it wants these events, else null.
  MouseRegs::Handler handler_for(uint16_t events) const;
  int x() const { return x_; }
  int y() const { return y_; }
  uint16_t buttons() const { return buttons_; }

 private:
  void clamp();
  int x_ = 320, y_ = 100;
  int min_x_ = 0, max_x_ = 639, min_y_ = 0, max_y_ = 199;
  uint16_t buttons_ = 0;
  bool wheel_asked_ = false;
  int wheel_ = 0;  // steps since function 03h last reported them
  uint16_t mask_ = 0;
  MouseRegs::Handler handler_ = nullptr;
  uint16_t mickey_x_ = 8, mickey_y_ = 16, double_speed_ = 64;
};

}  // namespace pc
