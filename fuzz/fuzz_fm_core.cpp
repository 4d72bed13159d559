// Register streams of any content into our FM core through the chip's port device: every three
// bytes are a wait of up to 255 samples, a register index and a value. The samples between two
// writes are made in one call, as the machine's mixer asks for them. The core must stay within
// its tables and state; where the reference emulator is built in, both must make the same
// output, sample for sample, and leave every operator as the other does at every write and at
// the end.
//
// A run holds at most kMostSamples of emulated sound, writes past it left out: what the core
// does over longer times its states already show, and short runs let the fuzzer try far more
// register streams in its time.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "wormpit/pc/sound/opl2.h"

namespace {

constexpr int64_t kMostSamples = 256;
constexpr int64_t kAfterLastWrite = 64;  // the sound a last write starts

// A chip device with its synthesizer at hand, and the samples it made last.
struct Side {
  explicit Side(pc::FmEngine engine) : Side(pc::make_fm_synthesizer(engine)) {}
  explicit Side(std::unique_ptr<pc::FmSynthesizer> owned) : synth(*owned), chip(std::move(owned)) {}
  void render(int64_t first, int64_t count) {
    out.assign(static_cast<size_t>(count), 0.0f);
    chip.render(out.data(), out.size(), first);
  }
  void write(uint8_t index, uint8_t value, pc::Time t) {
    chip.write(pc::Opl2::kIndexPort, index, t);
    chip.write(pc::Opl2::kDataPort, value, t);
  }
  pc::FmSynthesizer& synth;
  pc::Opl2 chip;
  std::vector<float> out;
};

bool same_operators(const pc::FmSynthesizer& a, const pc::FmSynthesizer& b) {
  for (int slot = 0; slot < 18; ++slot) {
    const pc::FmSynthesizer::OperatorState x = a.operator_state(slot), y = b.operator_state(slot);
    if (x.phase != y.phase || x.envelope != y.envelope || x.stage != y.stage || x.output != y.output) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Side own(pc::FmEngine::own);
  std::optional<Side> reference;
  if (pc::has_reference_fm()) reference.emplace(pc::FmEngine::reference);
  int64_t at = 0;
  auto run_to = [&](int64_t end) {
    own.render(at, end - at);
    if (reference) {
      reference->render(at, end - at);
      if (own.out != reference->out) std::abort();
    }
    at = end;
  };
  for (size_t i = 0; i + 2 < size && at + data[i] < kMostSamples; i += 3) {
    run_to(at + data[i]);
    own.write(data[i + 1], data[i + 2], pc::output_sample_time(at));
    if (reference) {
      reference->write(data[i + 1], data[i + 2], pc::output_sample_time(at));
      if (!same_operators(own.synth, reference->synth)) std::abort();
    }
  }
  run_to(at + kAfterLastWrite);
  if (reference && !same_operators(own.synth, reference->synth)) std::abort();
  return 0;
}
