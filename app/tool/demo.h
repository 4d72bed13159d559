// The platform's smoke test: mode 13h, the frame buffer, the colour registers, the keys,
// the mouse; Esc ends it.
#pragma once

#include "wormpit/runtime/session.h"

namespace tool {
int run_demo(pc::Session& session);
}  // namespace tool
