// Lyrics files of any content: loading must stay within the tables, and showing every event
// loaded must stay within its lines.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "wormpit/music/iss.h"
#include "wormpit/pc/console.h"

using namespace wormpit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string stem = "/tmp/wormpit-fuzz-iss-" + std::to_string(::getpid());
  static std::FILE* sink = std::fopen("/dev/null", "w");
  std::FILE* file = std::fopen((stem + ".ISS").c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  pc::console_set_output(sink);
  if (ready_iss((stem + ".ims").c_str()) == 1) {
    for (uint16_t i = 0; i < Total_event; ++i) {
      Iss_count = i;
      now_line = static_cast<uint16_t>(i % (Total_line + 2));
      iss_line_out();
      iss_word_out();
    }
  }
  std::remove((stem + ".ISS").c_str());
  return 0;
}
