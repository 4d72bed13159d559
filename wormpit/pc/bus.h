// How devices plug into the virtual PC: port handlers and sound sources.
#pragma once

#include <cstddef>
#include <cstdint>

#include "wormpit/pc/pc.h"

namespace pc {

// A device behind one or more I/O ports. Calls come with the machine lock held and the
// emulated time of the access.
class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t read(uint16_t port, Time t) = 0;
  virtual void write(uint16_t port, uint8_t value, Time t) = 0;
  // `count` (at least 1) reads in a row at the same moment; the last one's value. A device
  // whose reads change nothing but what the last one sees can answer them at once.
  virtual uint8_t read_repeated(uint16_t port, Time t, int count) {
    for (int i = 1; i < count; ++i) read(port, t);
    return read(port, t);
  }
};

// The rate of the machine's mixed sound output (and of --wav captures).
inline constexpr int64_t kOutputRate = 49716;

// Something that sounds. The mixer renders the output stream in order; before a port write
// reaches any device, the stream is rendered up to the write's time, so each register write
// and sample byte lands at its own emulated sample.
class SoundSource {
 public:
  virtual ~SoundSource() = default;
  // Adds samples [first, first + count) of the 49,716 Hz output stream to `mix`
  // (full scale is +-1.0).
  virtual void render(float* mix, size_t count, int64_t first) = 0;
};

// Output sample index at emulated time t (the sample that is due at or before t).
int64_t output_sample_at(Time t);
// Emulated time of an output sample.
Time output_sample_time(int64_t sample);

}  // namespace pc
