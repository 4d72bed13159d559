#!/usr/bin/env bash
# Whole-game CPU figures, with the project's data in build/data:
#  1. ten emulated minutes of a scripted two-player game headless, without --wav (play, then
#     the game-over screen waiting until the time limit);
#  2. the same with --wav, and the share of it spent in the FM emulator core (perf), so that
#     the whole run can be set beside the emulator alone over the same span;
#  3. the game in a window under Xvfb with SDL's dummy audio driver, music playing, over 30 s.
set -euo pipefail
cd "$(dirname "$0")/.."
game="${1:-build/app/wormpit}"
data="${2:-build/data}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Two players; both worms go round a small square for ten seconds, then run straight on until
# walls, obstacles and each other have taken all their lives; the game-over screen then waits,
# with no key to come, until the time limit.
keys="$work/keys.txt"
{
  echo "600 down 57"; echo "650 up 57"; echo "900 down 28"; echo "950 up 28"
  t=1500
  while [ $t -lt 10000 ]; do
    for pair in "72 17" "75 30" "80 31" "77 32"; do
      set -- $pair
      echo "$t down $1"; echo "$t down $2"
      echo "$((t + 100)) up $1"; echo "$((t + 100)) up $2"
      t=$((t + 560))
    done
  done
} >"$keys"

cpu_of() { /usr/bin/time -f "%U %S" "$@" 2>&1 >/dev/null | tail -1 | awk '{ printf "%.2f", $1 + $2 }'; }

plain=$(cpu_of "$game" --headless --data "$data" --seed 1 --keys "$keys" --time-limit 600000)
echo "10 emulated minutes, two players, headless, no --wav: ${plain} s CPU"
with_wav=$(cpu_of "$game" --headless --data "$data" --seed 1 --keys "$keys" --time-limit 600000 --wav "$work/game.wav")
echo "the same with --wav: ${with_wav} s CPU"
perf record -q -o "$work/perf.data" "$game" --headless --data "$data" --seed 1 --keys "$keys" \
  --time-limit 600000 --wav "$work/game.wav" >/dev/null 2>&1
share=$(perf report -q -i "$work/perf.data" --no-children --stdio --sort dso 2>/dev/null |
  awk '/libadplug/ { gsub("%", "", $1); print $1 }')
awk -v s="$share" 'BEGIN { printf "FM emulator core: %.1f %% of it; the whole run is %.2f times the emulator alone\n", s, 100 / s }'

# shellcheck source=scripts/virtual_display.sh
. scripts/virtual_display.sh
ensure_display
trap 'kill ${virtual_display_pid:-} 2>/dev/null || true; rm -rf "$work"' EXIT
export SDL_AUDIODRIVER=dummy
"$game" --data "$data" --keys "$keys" --time-limit 36000 &
report_cpu $! 3 30 "game in a window, music playing"
