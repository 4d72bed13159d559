// Text output of any bytes at any place with any effect, and UTF-8 conversion of any bytes:
// nothing is written outside the page, nothing read beyond the string or the tables.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "wormpit/hangul/hangul.h"
#include "wormpit/hangul/johab.h"
#include "wormpit/runtime/session.h"

using namespace wormpit;

namespace {

// The machine and the text object live for the whole run.
Hangul& Text() {
  static Hangul* han = nullptr;
  if (han == nullptr) {
    pc::Options options;
    options.headless = true;
    new pc::Session(options);
    han = new Hangul;
  }
  return *han;
}

}  // namespace

// Bytes 0-3: x and y; byte 4: effect; bytes 5-8: horizontal and vertical advances of both
// fonts; the rest: the string.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  Hangul& han = Text();
  static std::vector<uint8_t> page(kPageSize);
  han.Screen(page.data());
  const auto x = static_cast<int16_t>(data[0] | data[1] << 8), y = static_cast<int16_t>(data[2] | data[3] << 8);
  han.SetHMove(static_cast<int8_t>(data[5]), static_cast<int8_t>(data[6]));
  han.SetEMove(static_cast<int8_t>(data[7]), static_cast<int8_t>(data[8]));
  const std::string bytes(reinterpret_cast<const char*>(data + 9), size - 9);
  han.Out(bytes.c_str(), x, y, 15, static_cast<int8_t>(data[4]));
  han.Out(static_cast<char>(data[4]), x, y, 15, data[4] & 3);

  std::string johab, error;
  if (Utf8ToJohab(bytes, johab, error)) han.Out(johab.c_str(), x, y, 15, 0);
  return 0;
}
