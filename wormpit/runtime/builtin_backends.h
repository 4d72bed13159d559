// The backends this build has (chosen when it is configured), registered by name.
#pragma once

namespace pc {
// Registers each built backend once; later calls do nothing.
void register_builtin_backends();
}  // namespace pc
