// The sound path's cost: a dense percussive score rendered to a capture against the FM
// synthesizers alone for the same length (the reference emulator and our own core side by
// side), and the effects player per sample.
// The allocation counter below replaces operator new with one over malloc, which the
// library's operator delete frees as it should; g++ cannot see that and warns.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <new>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "wormpit/music/ims_player.h"
#include "wormpit/runtime/session.h"
#include "wormpit/pc/sound/opl2.h"
#include "wormpit/voice/voice.h"

using namespace wormpit;

namespace {

// Every allocation of the program is counted, so a benchmark can show that a loop makes none.
std::atomic<int64_t> g_allocations{0};

}  // namespace

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

namespace {

using Bytes = std::vector<uint8_t>;

void put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void write(const std::string& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Percussive mode at 720 ticks a second: every 30 ticks (24 times a second) a drum hit on
// all five percussion voices and a chord change on the six melodic ones, for a minute; it loops.
Bytes dense_score() {
  Bytes stream{0xF0, 0, 0, 1, 0x40, 0, 0x00};
  for (uint8_t v = 0; v < 11; ++v) stream.insert(stream.end(), {static_cast<uint8_t>(0xC0 | v), v, 0x00});
  for (int step = 0; step < 24 * 60; ++step) {
    for (uint8_t v = 0; v < 11; ++v) {
      const uint8_t note = static_cast<uint8_t>(40 + (step * 7 + v * 5) % 48);
      stream.insert(stream.end(), {static_cast<uint8_t>(0x90 | v), note, static_cast<uint8_t>(80 + v * 4), 0x00});
    }
    stream.back() = 30;
  }
  stream.push_back(0xFC);
  Bytes b(71, 0);
  put16(b, 42, static_cast<uint32_t>(stream.size() & 0xFFFF));
  put16(b, 44, static_cast<uint32_t>(stream.size() >> 16));
  b[58] = 1;
  put16(b, 60, 120);
  b.insert(b.end(), stream.begin(), stream.end());
  b.insert(b.end(), {0, 11, 0});
  for (int i = 0; i < 11; ++i) {
    Bytes name(9, 0);
    name[0] = 'I';
    name[1] = static_cast<uint8_t>('A' + i);
    b.insert(b.end(), name.begin(), name.end());
  }
  return b;
}

// Eleven instruments with quick attacks and releases.
Bytes dense_bank() {
  const uint32_t list = 28, data = list + 12 * 11;
  Bytes b(data, 0);
  put16(b, 8, 11);
  put16(b, 12, list);
  put16(b, 16, data);
  for (int i = 0; i < 11; ++i) {
    put16(b, list + 12 * i, static_cast<uint32_t>(i));
    b[list + 12 * i + 3] = 'I';
    b[list + 12 * i + 4] = static_cast<uint8_t>('A' + i);
  }
  for (int i = 0; i < 11; ++i) {
    const uint8_t timbre[28] = {0, static_cast<uint8_t>(1 + i % 4), 4, 15, 2, 0, 4, 8, static_cast<uint8_t>(20 + i), 0, 0, 0, 1,
                                0, 1, 0, 15, 2, 0, 3, 9, 0, 0, 0, 0, 0, 0, 0};
    b.insert(b.end(), {0, 0});
    b.insert(b.end(), timbre, timbre + 28);
  }
  return b;
}

class Files {
 public:
  Files() : dir_(std::filesystem::temp_directory_path() / ("bench_sound_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dir_);
    write(score(), dense_score());
    write(bank(), dense_bank());
  }
  ~Files() { std::filesystem::remove_all(dir_); }
  std::string score() const { return (dir_ / "dense.ims").string(); }
  std::string bank() const { return (dir_ / "dense.bnk").string(); }

 private:
  std::filesystem::path dir_;
};

pc::Options headless() {
  pc::Options o;
  o.headless = true;
  o.time_limit_ms = INT64_C(1) << 40;
  return o;
}

// The chip's port writes with the output sample each lands at.
class WriteLog : public pc::PortDevice {
 public:
  struct Write {
    int64_t sample;
    uint16_t port;
    uint8_t value;
  };
  uint8_t read(uint16_t, pc::Time) override { return 0xFF; }
  void write(uint16_t port, uint8_t value, pc::Time t) override {
    writes.push_back({pc::output_sample_at(t), port, value});
  }
  std::vector<Write> writes;
};

// Plays the dense score for the benchmark's length; returns the chip's writes if asked to.
void render_dense_score(const Files& files, int seconds, std::vector<WriteLog::Write>* writes) {
  pc::Session session(headless());
  pc::Machine& m = session.machine();
  m.mixer.set_silent(false);
  pc::SampleRecorder recorded(m.mixer);
  if (writes) {
    auto log = std::make_unique<WriteLog>();
    m.observe(pc::Opl2::kIndexPort, log.get());
    m.observe(pc::Opl2::kDataPort, log.get());
    WriteLog* raw = log.get();
    m.adopt(std::move(log));
    Clk_install();
    if (load_ims(files.score().c_str()) != 0 || load_bnk(files.bank().c_str()) != 0) std::abort();
    play_ims();
    pc::wait_until(pc::now() + seconds * pc::kSecond);
    end_ims();
    Clk_uninstall();
    *writes = raw->writes;
    return;
  }
  Clk_install();
  if (load_ims(files.score().c_str()) != 0 || load_bnk(files.bank().c_str()) != 0) std::abort();
  play_ims();
  pc::wait_until(pc::now() + seconds * pc::kSecond);
  end_ims();
  Clk_uninstall();
  benchmark::DoNotOptimize(recorded.samples.data());
}

// The whole path: player, clock, driver, chip model, mixer and capture.
void BM_DenseScoreToCapture(benchmark::State& state) {
  Files files;
  const int seconds = static_cast<int>(state.range(0));
  for (auto _ : state) render_dense_score(files, seconds, nullptr);
}
// Three minutes; the ten-second run is short enough to count instructions under callgrind.
BENCHMARK(BM_DenseScoreToCapture)->Arg(180)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(3);

// The synthesizer's own cost for the same music: the same register writes at the same
// samples into a bare chip device, which generates every sample of the same length; the
// reference emulator (own = 0) and our core (own = 1) on the same stream.
void BM_FmEmulatorAlone(benchmark::State& state) {
  Files files;
  std::vector<WriteLog::Write> writes;
  const int seconds = static_cast<int>(state.range(0));
  const pc::FmEngine engine = state.range(1) ? pc::FmEngine::own : pc::FmEngine::reference;
  render_dense_score(files, seconds, &writes);
  const int64_t total = seconds * pc::kOutputRate;
  std::vector<float> block(4096);
  int64_t allocations = 0;
  for (auto _ : state) {
    pc::Opl2 chip(engine);
    const int64_t before = g_allocations.load(std::memory_order_relaxed);
    int64_t done = 0;
    auto render_to = [&](int64_t end) {
      while (done < end) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(end - done, static_cast<int64_t>(block.size())));
        chip.render(block.data(), n, done);
        done += static_cast<int64_t>(n);
      }
    };
    for (const WriteLog::Write& w : writes) {
      render_to(std::min(w.sample, total));
      chip.write(w.port, w.value, 0);
    }
    render_to(total);
    allocations += g_allocations.load(std::memory_order_relaxed) - before;
    benchmark::DoNotOptimize(block.data());
  }
  state.counters["writes"] = static_cast<double>(writes.size() / 2);
  state.counters["allocations"] = static_cast<double>(allocations);
  state.SetItemsProcessed(state.iterations() * total);
}
BENCHMARK(BM_FmEmulatorAlone)
    ->ArgNames({"seconds", "own"})
    ->Args({180, 0})
    ->Args({180, 1})
    ->Args({10, 0})
    ->Args({10, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// What our core's rest costs: a voice with feedback, vibrato and tremolo keyed and released,
// the chip at rest for `seconds`, then the next write, at which the core catches up on the
// samples it rested through (the clocks, the noise and the phases in bulk, the feedback traced
// over the rest's last 1,024 samples).
void BM_FmCoreCatchUpAfterARest(benchmark::State& state) {
  const int64_t rest = state.range(0) * pc::kOutputRate;
  std::vector<float> block(4096);
  for (auto _ : state) {
    state.PauseTiming();
    pc::Opl2 chip(pc::FmEngine::own);
    auto set = [&](uint8_t index, uint8_t value) {
      chip.write(pc::Opl2::kIndexPort, index, 0);
      chip.write(pc::Opl2::kDataPort, value, 0);
    };
    for (uint8_t op : {0x00, 0x03}) {
      set(static_cast<uint8_t>(0x20 + op), 0xC1);
      set(static_cast<uint8_t>(0x60 + op), 0xF8);
      set(static_cast<uint8_t>(0x80 + op), 0x0F);
    }
    set(0xC0, 0x0E);
    set(0xA0, 0x44);
    set(0xB0, 0x32);
    chip.render(block.data(), 100, 0);
    set(0xB0, 0x12);
    for (int64_t done = 100; done < rest; done += static_cast<int64_t>(block.size())) {
      chip.render(block.data(), block.size(), done);  // at rest: nothing is made
    }
    state.ResumeTiming();
    set(0xB0, 0x32);
    benchmark::DoNotOptimize(block.data());
  }
}
BENCHMARK(BM_FmCoreCatchUpAfterARest)->Arg(1)->Arg(60)->Arg(3600)->Unit(benchmark::kMicrosecond);

// The effects player: one second of a sample block (8,192 interrupts) through the sample
// card's direct output, with the DAC rendered into the capture.
void BM_EffectsPerSample(benchmark::State& state) {
  pc::Session session(headless());
  session.machine().mixer.set_silent(false);
  set_machine(2);
  std::vector<uint8_t> block(2 + 8193);
  block[0] = static_cast<uint8_t>(8193 >> 8);
  block[1] = static_cast<uint8_t>(8193 & 0xFF);
  for (size_t i = 2; i < block.size(); ++i) block[i] = static_cast<uint8_t>(128 + 100 * ((i / 20) % 2));
  for (auto _ : state) {
    voice_play(block.data());
    pc::wait_until(pc::now() + pc::kSecond);
    session.machine().mixer.take();
  }
  state.SetItemsProcessed(state.iterations() * 8192);
}
BENCHMARK(BM_EffectsPerSample)->Unit(benchmark::kMillisecond);

// One device buffer of sound as the program's thread renders it in a paced wait, buffer by
// buffer, on the dense score with a sample playing all the while: the clock advanced over one
// buffer (every interrupt, the chip and the mixer) and the sound taken for the device. Its time
// distribution against the buffer's period (range: samples a buffer) shows the margin the
// buffer leaves; the device's own callback only copies what was rendered.
void BM_AudioCallback(benchmark::State& state) {
  Files files;
  pc::Session session(headless());
  pc::Machine& m = session.machine();
  m.mixer.set_silent(false);
  set_machine(2);
  std::vector<uint8_t> block(2 + 8000);
  block[0] = static_cast<uint8_t>(8000 >> 8);
  block[1] = static_cast<uint8_t>(8000 & 0xFF);
  for (size_t i = 2; i < block.size(); ++i) block[i] = static_cast<uint8_t>(128 + 100 * ((i / 20) % 2));
  Clk_install();
  if (load_ims(files.score().c_str()) != 0 || load_bnk(files.bank().c_str()) != 0) std::abort();
  play_ims();
  const size_t count = static_cast<size_t>(state.range(0));
  const double period_us = 1e6 * static_cast<double>(count) / static_cast<double>(pc::kOutputRate);
  std::vector<int16_t> out(count);
  std::vector<double> took_us;
  for (auto _ : state) {
    if (voice_condition() == 0) voice_play(block.data());
    const auto began = std::chrono::steady_clock::now();
    m.advance_to(pc::output_sample_time(m.mixer.rendered() + static_cast<int64_t>(count)));
    m.mixer.take(out.data(), count);
    took_us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - began).count());
    benchmark::DoNotOptimize(out.data());
  }
  end_ims();
  Clk_uninstall();
  std::sort(took_us.begin(), took_us.end());
  auto at = [&](double q) { return took_us[static_cast<size_t>(q * static_cast<double>(took_us.size() - 1))]; };
  state.counters["period_us"] = period_us;
  state.counters["p50_us"] = at(0.5);
  state.counters["p99_us"] = at(0.99);
  state.counters["p999_us"] = at(0.999);
  state.counters["max_us"] = took_us.back();
  state.counters["late"] = static_cast<double>(took_us.end() - std::upper_bound(took_us.begin(), took_us.end(), period_us));
}
// A minute of sound at each size: 11,651 buffers of 256 samples, 5,825 of 512, 2,913 of 1024.
BENCHMARK(BM_AudioCallback)->Arg(256)->Iterations(11651);
BENCHMARK(BM_AudioCallback)->Arg(512)->Iterations(5825);
BENCHMARK(BM_AudioCallback)->Arg(1024)->Iterations(2913);

}  // namespace
