// From the host's keys and gamepads to the PC keys the program reads: the bindings of the
// settings, and one PC key held by several host keys or pad controls at once, which the
// program sees as one key (a make code when the first goes down, a break code when the last
// comes up).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>

#include "wormpit/host/pad.h"
#include "wormpit/runtime/settings.h"

namespace pc {

// The PC key a pad control gives without a binding (0 for none): the first pad plays blue with
// the arrow keys, the second red with W A S D, and every pad has Enter, Esc and Space.
uint16_t default_pad_key(int pad, PadControl control);

class InputMap {
 public:
  // Called with a PC key going down or up, as the keyboard would send it.
  using Press = std::function<void(uint16_t code, bool down)>;

  InputMap(const Settings& settings, Press press);

  // A host key by position (the PC key at that position).
  void host_key(uint16_t position, bool down);
  void pad_control(int pad, PadControl control, int value);
  void pad_removed(int pad);
  // Every PC key held goes up.
  void release_all();
  // The PC key a host key gives.
  uint16_t key(uint16_t position) const;
  // The PC key a pad control gives (0 for none).
  uint16_t pad_key(int pad, PadControl control) const;

 private:
  void hold(uint16_t pc, uint32_t holder, bool down);
  void steer(int pad, PadControl axis, int value);

  std::map<uint16_t, uint16_t> keys_;
  std::map<std::pair<int, PadControl>, uint16_t> pad_overrides_;  // pad -1: every pad
  int dead_zone_;
  Press press_;
  std::map<uint16_t, std::set<uint32_t>> holders_;  // PC key -> who holds it
};

}  // namespace pc
