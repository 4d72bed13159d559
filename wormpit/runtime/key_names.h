// The PC keyboard's keys by name: the names of SDL's scancodes for the same positions ("A",
// "Left", "Return", "Keypad 8", "Left Shift", ...), plus "Esc" and "Enter"; case does not matter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

struct KeyName {
  const char* name;
  uint16_t code;  // set-1 make code, with kExtended, kKeyPause or kKeyPrintScreen
};

const std::vector<KeyName>& key_names();
std::optional<uint16_t> key_by_name(std::string_view name);
// A key given as a name, else as a set-1 code in decimal ("30") or an extended one ("e0:72"):
// "1" is the digit key.
std::optional<uint16_t> key_by_name_or_code(std::string_view text);
// A key's first name, or its set-1 code as key_by_name_or_code reads it ("e0:72") where it has none.
std::string key_name(uint16_t code);

}  // namespace pc
