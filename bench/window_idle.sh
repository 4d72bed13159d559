#!/usr/bin/env bash
# CPU used by the demo waiting for Esc in a window: the process's CPU time over 20 s of
# waiting, after start-up, read from /proc. Needs a display (starts Xvfb if there is none)
# and uses SDL's dummy audio driver.
set -euo pipefail
cd "$(dirname "$0")/.."
tool="${1:-build/app/wormpit-tool}"
if [ -z "${DISPLAY:-}" ]; then
  Xvfb :96 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null || true' EXIT
  export DISPLAY=:96
  sleep 1
fi
export SDL_AUDIODRIVER=dummy
"$tool" demo --time-limit 25000 &
pid=$!
cpu_ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
sleep 2
start=$(cpu_ticks)
sleep 20
end=$(cpu_ticks)
wait $pid
hz=$(getconf CLK_TCK)
awk -v t=$((end - start)) -v hz="$hz" 'BEGIN { printf "demo idle in a window: %.2f %% of one core over 20 s\n", 100 * t / hz / 20 }'
