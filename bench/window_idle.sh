#!/usr/bin/env bash
# CPU used by the demo waiting for Esc in a window: the process's CPU time over 20 s of
# waiting, after start-up, read from /proc. Needs a display (starts Xvfb if there is none)
# and uses SDL's dummy audio driver.
set -euo pipefail
cd "$(dirname "$0")/.."
tool="${1:-build/app/wormpit-tool}"
# shellcheck source=scripts/virtual_display.sh
. scripts/virtual_display.sh
ensure_display
export SDL_AUDIODRIVER=dummy
"$tool" demo --time-limit 25000 &
report_cpu $! 2 20 "demo idle in a window"
