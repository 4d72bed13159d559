// The mouse driver behind interrupt 33h: position in driver coordinates (x 0-639, y 0-199 in
// mode 13h), buttons, and the event handler it calls from the machine, as its interrupt would.
// Its own cursor is never drawn.
#pragma once

#include <cstdint>
#include <deque>

#include "wormpit/pc/pc.h"

namespace pc {

class MouseDriver {
 public:
  // What function 11h answers in AX when the driver has the wheel extension: "WM".
  static constexpr uint16_t kWheelSignature = 0x574D;
  void call(MouseRegs& regs);
  // A host pointer report in driver coordinates: it reaches the program when the machine next
  // runs its events. Every button change goes to the handler in order, and stays in the
  // program's variables until the program has polled them: a press and its release that come
  // together (a tap, one host poll, a click while the program was in a delay) are both seen,
  // the release going only after the program's wait for input has returned with the press.
  void report(int x, int y, uint16_t buttons);
  // `now` while a report may go to the program, else -1.
  Time next_event(Time now) const { return report_may_go() ? now : -1; }
  // The reports that may go now change the position and buttons, each calling the installed
  // handler with the events it asked for, as an interrupt handler. Whether the handler ran.
  bool run();
  // The program's wait for input has returned: it has had a pass in which to see the last
  // button change, so the next one may go.
  void program_looked() { change_unseen_ = false; }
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
  struct Report {
    int x, y;
    uint16_t buttons;
  };
  void clamp();
  bool report_may_go() const {
    if (reports_.empty()) return false;
    const bool changes_buttons = (reports_.front().buttons & 7) != buttons_;
    return !(changes_buttons && change_unseen_);
  }
  // Takes a report; returns the event mask bits it makes (0 when nothing changed).
  uint16_t take(const Report& r);
  int x_ = 320, y_ = 100;
  int min_x_ = 0, max_x_ = 639, min_y_ = 0, max_y_ = 199;
  uint16_t buttons_ = 0;
  bool wheel_asked_ = false;
  int wheel_ = 0;  // steps since function 03h last reported them
  uint16_t mask_ = 0;
  MouseRegs::Handler handler_ = nullptr;
  std::deque<Report> reports_;
  bool change_unseen_ = false;  // a button change went to the handler and the program has not looked since
  uint16_t mickey_x_ = 8, mickey_y_ = 16, double_speed_ = 64;
};

}  // namespace pc
