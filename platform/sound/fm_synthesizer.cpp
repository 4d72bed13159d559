/*
 * Picks the FM engine: a process-wide default, a parser for engine names, and a factory that turns
 * either into a synthesizer the caller owns.
 */
#include "platform/sound/fm_synthesizer.h"

#include <atomic>

#include "platform/sound/fm_core.h"
#ifdef WORMPIT_WITH_ADPLUG
#include "platform/sound/reference_fm.h"
#endif

namespace pc {

namespace {

#ifdef WORMPIT_WITH_ADPLUG
std::atomic<FmEngine> g_default_engine{FmEngine::reference};
#else
std::atomic<FmEngine> g_default_engine{FmEngine::own};
#endif

}  // namespace

bool has_reference_fm() {
#ifdef WORMPIT_WITH_ADPLUG
  return true;
#else
  return false;
#endif
}

std::unique_ptr<FmSynthesizer> make_fm_synthesizer(FmEngine engine) {
#ifdef WORMPIT_WITH_ADPLUG
  if (engine == FmEngine::reference) return std::make_unique<ReferenceFm>();
#endif
  // Without the reference built in, a request for it also lands here, so the result is never null.
  return std::make_unique<FmChipCore>();
}

// Relaxed order is enough: the value stands alone and publishes no other data.
FmEngine default_fm_engine() { return g_default_engine.load(std::memory_order_relaxed); }

void set_default_fm_engine(FmEngine engine) { g_default_engine.store(engine, std::memory_order_relaxed); }

std::optional<FmEngine> parse_fm_engine(const std::string& text) {
  if (text == "own") return FmEngine::own;
  // Accepted even where the reference is not built in; the match is exact, so "Reference" gives
  // nullopt.
  if (text == "reference") return FmEngine::reference;
  return std::nullopt;
}

}  // namespace pc
