/*
 * Wires four devices one after another: each gets its ports and a place in the mixer, then passes
 * to the machine. adopt() comes last because the move empties the local pointer that the earlier
 * calls read.
 */
#include "wormpit/pc/sound/sound_devices.h"

#include <memory>

#include "wormpit/pc/machine.h"
#include "wormpit/pc/sound/covox.h"
#include "wormpit/pc/sound/dsp.h"
#include "wormpit/pc/sound/opl2.h"
#include "wormpit/pc/sound/speaker.h"

namespace pc {

void install_sound_devices(Machine& m, FmEngine fm) {
  auto opl = std::make_unique<Opl2>(fm);
  m.attach(Opl2::kIndexPort, Opl2::kDataPort, opl.get());
  m.mixer.add(opl.get(), SoundGroup::Music);
  m.adopt(std::move(opl));

  auto dsp = std::make_unique<Dsp>();
  m.attach(Dsp::kReset, Dsp::kReset, dsp.get());
  m.attach(Dsp::kReadData, Dsp::kReadData, dsp.get());
  m.attach(Dsp::kWrite, Dsp::kWrite, dsp.get());
  m.attach(Dsp::kReadStatus, Dsp::kReadStatus, dsp.get());
  m.mixer.add(&dsp->dac(), SoundGroup::Effects);
  m.adopt(std::move(dsp));

  auto speaker = std::make_unique<Speaker>(m.pit);
  // Observed, not attached: the interval timer answers this port, and the speaker's own read()
  // would give only FFh.
  m.observe(Speaker::kControlPort, speaker.get());
  m.mixer.add(speaker.get(), SoundGroup::Effects);
  m.adopt(std::move(speaker));

  auto covox = std::make_unique<Covox>();
  m.attach(Covox::kDataPort, Covox::kDataPort, covox.get());
  m.mixer.add(&covox->dac(), SoundGroup::Effects);
  m.adopt(std::move(covox));
}

}  // namespace pc
