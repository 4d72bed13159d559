// One line of a pad mappings file from any bytes: a mapping taken is the line as written, with
// a key of 32 lower-case hex digits and nothing a terminal would act on.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "wormpit/host/pad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const auto mapping = pc::parse_pad_mapping_line(line, "Linux");
  if (!mapping) return 0;
  if (mapping->guid.size() != 32 || line.find(mapping->line) == std::string_view::npos) std::abort();
  for (const char c : mapping->guid) {
    if (!std::isxdigit(static_cast<unsigned char>(c)) || std::isupper(static_cast<unsigned char>(c))) std::abort();
  }
  for (const char c : mapping->line) {
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t') std::abort();
  }
  if (pc::pad_mapping_key(mapping->guid, false) != mapping->guid) std::abort();
  return 0;
}
