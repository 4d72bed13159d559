#!/usr/bin/env bash
# The benchmark of real play: a 60-minute two-player game in which both worms stay alive to
# the end (bench/real_play.keys.gz, made with
#   build/bench/steer_game --headless --data build/data --seed 1 --record real_play.keys --time-limit 3600000
# ), replayed headless as a whole process, timed with /usr/bin/time: CPU time per play tick.
#   bench/real_play.sh [GAME] [DATA] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
game="${1:-build/app/wormpit}"
data="${2:-build/data}"
runs="${3:-3}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
gzip -dc bench/real_play.keys.gz >"$work/game.keys"
play() { "$game" --headless --data "$data" --keys "$work/game.keys" --time-limit 3600000 "$@"; }

# The play ticks and how the game stands at the end, from a trace of the same game (not timed).
play --trace "$work/trace.jsonl"
ticks=$(wc -l <"$work/trace.jsonl")
lives=$(tail -1 "$work/trace.jsonl" | grep -o '"life":[0-9]*' | cut -d: -f2 | paste -sd' ')
echo "real play: $ticks ticks, lives at the end (blue red): $lives"
for _ in $(seq "$runs"); do
  cpu=$(/usr/bin/time -f "%U %S" "$game" --headless --data "$data" --keys "$work/game.keys" \
    --time-limit 3600000 2>&1 >/dev/null | tail -1 | awk '{ print $1 + $2 }')
  awk -v c="$cpu" -v t="$ticks" 'BEGIN { printf "%.2f s of CPU, %.1f us a play tick\n", c, 1e6 * c / t }'
done
