/*
 * Selects the FM emulation by build flag and engine value; a text choice passes through
 * parse_fm_engine first, and fm_engine_error words its refusal.
 */
#include "wormpit/pc/sound/fm_synthesizer.h"

#include "wormpit/pc/sound/fm_core.h"
#ifdef WORMPIT_WITH_ADPLUG
#include "wormpit/pc/sound/reference_fm.h"
#endif

namespace pc {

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
  // Also reached for `reference` when the branch above is compiled out, so the result is never
  // null.
  return std::make_unique<FmChipCore>();
}

FmEngine preferred_fm_engine() { return FmEngine::own; }

std::optional<FmEngine> parse_fm_engine(const std::string& text) {
  // Matching is exact: "Own" or an empty text yields nothing.
  if (text == "own") return FmEngine::own;
  if (text == "reference" && has_reference_fm()) return FmEngine::reference;
  return std::nullopt;
}

std::string fm_engine_error(const std::string& text) {
  // Looks at the text alone, so it holds only after parse_fm_engine has refused it.
  if (text == "reference") return "--fm: this build has no reference FM emulator; 'own' is the only choice";
  return "--fm: '" + text + "' is neither 'own' nor 'reference'";
}

}  // namespace pc
