/*
 * Merges host keys, pad buttons and pad sticks into one sequence of PC key presses and releases.
 * Each input is looked up in the bindings and passed to hold() with a number naming its source.
 * holders_ keeps those numbers per PC key, and press_ is called when a key gains its first holder
 * or loses its last.
 */
#include "wormpit/runtime/input_map.h"

#include <utility>

#include "wormpit/pc/devices.h"

namespace pc {

namespace {

constexpr uint32_t kKeyboard = 1u << 16;
constexpr uint32_t kPadButton = 2u << 16;
constexpr uint32_t kPadStick = 3u << 16;

// Packs the kind from bit 16 up, the pad in bits 8 to 15 and the control below: a button of pad 1
// is 0x20100 plus its control. A stick and a d-pad button for the same direction thus count as two
// holders.
uint32_t pad_holder(uint32_t kind, int pad, PadControl control) {
  return kind | (static_cast<uint32_t>(pad) << 8) | static_cast<uint32_t>(control);
}
bool held_by_pad(uint32_t holder, int pad) {
  // The kind is tested first because a keyboard holder has its key position in the low 16 bits,
  // which could look like a pad number.
  return (holder >> 16) >= 2 && static_cast<int>((holder >> 8) & 0xFF) == pad;
}

}  // namespace

uint16_t default_pad_key(int pad, PadControl control) {
  switch (control) {
    case PadControl::A:
    case PadControl::Start:
      return 0x1C;  // Enter
    case PadControl::B:
    case PadControl::Back:
      return 0x01;  // Esc
    case PadControl::X:
      return 0x39;  // Space
    default:
      break;
  }
  static const uint16_t kArrows[4] = {kExtended | 0x48, kExtended | 0x50, kExtended | 0x4B, kExtended | 0x4D};
  static const uint16_t kWasd[4] = {0x11, 0x1F, 0x1E, 0x20};
  // Both tables run up, down, left, right, and the four d-pad enumerators must follow each other
  // in that order.
  const int direction = static_cast<int>(control) - static_cast<int>(PadControl::DpUp);
  if (direction < 0 || direction > 3) return 0;
  if (pad == 0) return kArrows[direction];
  if (pad == 1) return kWasd[direction];
  return 0;
}

InputMap::InputMap(const Settings& settings, Press press)
    : dead_zone_(settings.dead_zone), press_(std::move(press)) {
  for (const KeyBinding& b : settings.keys) keys_[b.host] = b.pc;
  for (const PadBinding& b : settings.pads) pad_overrides_[{b.pad, b.control}] = b.pc;
}

uint16_t InputMap::key(uint16_t position) const {
  const auto bound = keys_.find(position);
  return bound == keys_.end() ? position : bound->second;
}

void InputMap::host_key(uint16_t position, bool down) { hold(key(position), kKeyboard | position, down); }

uint16_t InputMap::pad_key(int pad, PadControl control) const {
  // A binding for this very pad wins over one for every pad (-1). A binding to 0 also ends the
  // search, so it silences the control instead of falling back to the default.
  if (const auto one = pad_overrides_.find({pad, control}); one != pad_overrides_.end()) return one->second;
  if (const auto all = pad_overrides_.find({-1, control}); all != pad_overrides_.end()) return all->second;
  return default_pad_key(pad, control);
}

void InputMap::pad_control(int pad, PadControl control, int value) {
  if (is_axis(control)) {
    steer(pad, control, value);
    return;
  }
  if (const uint16_t pc = pad_key(pad, control)) hold(pc, pad_holder(kPadButton, pad, control), value != 0);
}

// The stick as the d-pad: past the dead zone one way or the other, that direction is held.
void InputMap::steer(int pad, PadControl axis, int value) {
  const bool across = axis == PadControl::LeftX;
  const PadControl lower = across ? PadControl::DpLeft : PadControl::DpUp;
  const PadControl upper = across ? PadControl::DpRight : PadControl::DpDown;
  // Both directions are updated on every move, so a stick thrown from one side straight to the
  // other still lets go of the first. With a dead zone of 8000, -9000 holds the lower direction
  // and releases the upper; exactly -8000 holds neither.
  for (const PadControl direction : {lower, upper}) {
    const bool pushed = direction == lower ? value < -dead_zone_ : value > dead_zone_;
    if (const uint16_t pc = pad_key(pad, direction)) hold(pc, pad_holder(kPadStick, pad, direction), pushed);
  }
}

void InputMap::pad_removed(int pad) {
  for (auto it = holders_.begin(); it != holders_.end();) {
    std::erase_if(it->second, [pad](uint32_t holder) { return held_by_pad(holder, pad); });
    // A key that the keyboard or another pad still holds stays down.
    if (it->second.empty()) {
      const uint16_t pc = it->first;
      it = holders_.erase(it);
      press_(pc, false);
    } else {
      ++it;
    }
  }
}

void InputMap::release_all() {
  const auto held = std::move(holders_);
  // holders_ is emptied before the releases are sent; an input let go later finds no holder and
  // sends no second release.
  holders_.clear();
  for (const auto& [pc, by] : held) {
    if (!by.empty()) press_(pc, false);
  }
}

void InputMap::hold(uint16_t pc, uint32_t holder, bool down) {
  std::set<uint32_t>& by = holders_[pc];
  if (down) {
    const bool first = by.empty();
    // A holder already down (the keyboard's own repeat, a stick moved within one side) adds nothing.
    if (by.insert(holder).second && first) press_(pc, true);
    return;
  }
  if (by.erase(holder) == 0) {
    // The lookup above creates an empty set for a key nobody holds, so it is removed again here.
    if (by.empty()) holders_.erase(pc);
    return;
  }
  if (by.empty()) {
    holders_.erase(pc);
    press_(pc, false);
  }
}

}  // namespace pc
