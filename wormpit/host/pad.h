// The controls of a gamepad, by the names of SDL's game-controller layout, which scripts and
// the settings file use too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace pc {

enum class PadControl : uint8_t {
  A, B, X, Y, Back, Guide, Start, LeftStick, RightStick, LeftShoulder, RightShoulder,
  DpUp, DpDown, DpLeft, DpRight,
  LeftX, LeftY,  // axes, -32768 to 32767; the stick steers as the d-pad does
};
inline constexpr int kPadControls = static_cast<int>(PadControl::LeftY) + 1;
inline constexpr int kPadAxisMin = -32768;
inline constexpr int kPadAxisMax = 32767;

inline bool is_axis(PadControl c) { return c == PadControl::LeftX || c == PadControl::LeftY; }
// "a", "dpup", "leftx", ...
const char* pad_control_name(PadControl c);
std::optional<PadControl> pad_control_by_name(std::string_view name);

// A file of game-controller mappings, one a line: "GUID,name,control:binding,...", with an
// optional "platform:NAME," field; '#' starts a comment. The file is bounded so a start
// never waits on it: only a regular file of at most kMaxPadMappingsBytes is read.
inline constexpr size_t kMaxPadMappingsBytes = size_t{1} << 20;
struct PadMapping {
  std::string guid;  // 32 hex digits, lower case, the two bytes of the name's checksum zeroed
  std::string line;  // the mapping as written
};
// The mapping on one line for `platform`: none for a comment, a blank line, another
// platform's mapping, or a line that is not a mapping (no GUID of 32 hex digits, no name).
std::optional<PadMapping> parse_pad_mapping_line(std::string_view line, std::string_view platform);
// The mappings of a file by GUID, a later line for a GUID replacing an earlier one, read in
// one pass. False with `error` naming the file and the reason.
using PadMappings = std::unordered_map<std::string, std::string>;
bool read_pad_mappings(const std::string& path, std::string_view platform, PadMappings& mappings, std::string& error);
// A GUID as the mappings are keyed: lower case, the checksum bytes zeroed; with
// `without_version` the version bytes too, for the mapping of any version of a device.
std::string pad_mapping_key(std::string_view guid, bool without_version);

}  // namespace pc
