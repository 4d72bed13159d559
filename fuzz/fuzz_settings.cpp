// The settings reader over any text, the TOML parser under it: a file is read or refused with
// a SettingsError of one line, never a crash, and never a hang on a deep key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "wormpit/runtime/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > pc::kMaxSettingsBytes) return 0;  // the reader refuses a larger file unread
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    pc::parse_settings(text, "fuzz.toml");
  } catch (const pc::SettingsError& e) {
    const std::string message = e.what();
    if (message.rfind("fuzz.toml", 0) != 0 || message.find('\n') != std::string::npos) std::abort();
  }
  return 0;
}
