/*
 * Translates pad controls to and from their text names, and reads mapping files. The file reader
 * cuts the text into lines, the line parser turns away those that don't fit the platform, and the
 * key function normalises each GUID so that differences in case or name checksum still lead to one
 * map entry.
 */
#include "wormpit/host/pad.h"

#include <cctype>

#include "wormpit/pc/files.h"

namespace pc {

namespace {
// Indexed by the enum's value, so the order must stay that of PadControl.
constexpr const char* kNames[kPadControls] = {
    "a",     "b",    "x",      "y",      "back",   "guide",   "start", "leftstick", "rightstick",
    "leftshoulder", "rightshoulder", "dpup", "dpdown", "dpleft", "dpright", "leftx", "lefty"};
}  // namespace

const char* pad_control_name(PadControl c) { return kNames[static_cast<int>(c)]; }

std::optional<PadControl> pad_control_by_name(std::string_view name) {
  for (int i = 0; i < kPadControls; ++i) {
    if (name == kNames[i]) return static_cast<PadControl>(i);
  }
  return std::nullopt;
}

std::string pad_mapping_key(std::string_view guid, bool without_version) {
  std::string key(guid);
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Bytes 2-3 hold a checksum of the device's name, bytes 12-13 its version.
  if (key.size() == 32) key.replace(4, 4, "0000");
  // A byte is two hex digits, so bytes 12-13 are characters 24 to 27.
  if (key.size() == 32 && without_version) key.replace(24, 4, "0000");
  return key;
}

std::optional<PadMapping> parse_pad_mapping_line(std::string_view line, std::string_view platform) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos || line[first] == '#') return std::nullopt;
  line.remove_prefix(first);
  const size_t guid_end = line.find(',');
  // A line without a comma gives npos and fails here too.
  if (guid_end != 32) return std::nullopt;
  for (size_t i = 0; i < guid_end; ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(line[i]))) return std::nullopt;
  }
  const size_t name_end = line.find(',', guid_end + 1);
  if (name_end == std::string_view::npos || name_end == guid_end + 1) return std::nullopt;
  for (const char c : line) {
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t') return std::nullopt;
  }
  static constexpr std::string_view kPlatform = "platform:";
  // Searching from the comma after the name keeps a name that contains "platform:" from being
  // taken for the field.
  const size_t field = line.find(kPlatform, name_end);
  if (field != std::string_view::npos) {
    const size_t value = field + kPlatform.size();
    const size_t value_end = line.find(',', value);
    // When the field ends the line, npos as the count takes all the rest.
    const std::string_view named = line.substr(value, value_end == std::string_view::npos ? value_end : value_end - value);
    if (named != platform) return std::nullopt;
  }
  // Only the key is normalised; the line keeps its GUID as written.
  return PadMapping{pad_mapping_key(line.substr(0, guid_end), false), std::string(line)};
}

bool read_pad_mappings(const std::string& path, std::string_view platform, PadMappings& mappings, std::string& error) {
  std::string text, reason;
  if (!read_small_file(path, kMaxPadMappingsBytes, text, reason)) {
    error = path + ": cannot read the pad mappings: " + reason;
    return false;
  }
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (auto mapping = parse_pad_mapping_line(std::string_view(text).substr(start, end - start), platform)) {
      // The caller's map is added to, not cleared: entries for other GUIDs stay.
      mappings[mapping->guid] = std::move(mapping->line);
    }
    // After a last line without a newline, start is size + 1 and the loop ends.
    start = end + 1;
  }
  return true;
}

}  // namespace pc
