#!/usr/bin/env bash
# The game in a window with sound on (SDL's disk audio driver, our FM core), under an Xvfb of
# 1920 x 1080 of its own (scripts/virtual_display.sh): the share of one core the game and the
# X server use over 20 s, idle in the title menu (the music playing) and playing the real-play
# game (bench/real_play.keys.gz), in the 960 x 720 window and fullscreen; the times a second the
# program's thread went to sleep (its voluntary context switches: its waits, and its waits for
# the X server's replies) and the machine's
# load average beside each, as the figures of a shared machine depend on it.
#   bench/window_sound.sh [GAME] [DATA]
set -euo pipefail
cd "$(dirname "$0")/.."
game="${1:-build/app/wormpit}"
data="${2:-build/data}"
. scripts/virtual_display.sh
# A display of its own, as large as the fullscreen case: the X server's share is the game's.
unset DISPLAY
ensure_display 1920x1080
xvfb=$virtual_display_pid
work="$(mktemp -d)"
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null
gzip -dc bench/real_play.keys.gz >"$work/game.keys"
# The title menu waits for a key: no key comes before the time limit.
grep -v down "$work/game.keys" | grep -v up >"$work/idle.keys"
printf '[video]\nfullscreen = true\n' >"$work/fullscreen.toml"
printf '[video]\nfullscreen = false\n' >"$work/window.toml"

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
sleeps() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$1/status"; }
measure() {
  local what=$1 keys=$2 config=$3 pid start_game start_x start_sleeps end_game end_x end_sleeps hz
  "$game" --data "$data" --keys "$keys" --config "$config" --time-limit 30000 >/dev/null 2>&1 &
  pid=$!
  sleep 5
  start_game=$(ticks "$pid")
  start_x=$(ticks "$xvfb")
  start_sleeps=$(sleeps "$pid")
  sleep 20
  end_game=$(ticks "$pid")
  end_x=$(ticks "$xvfb")
  end_sleeps=$(sleeps "$pid")
  wait "$pid" || true
  hz=$(getconf CLK_TCK)
  awk -v g=$((end_game - start_game)) -v x=$((end_x - start_x)) -v s=$((end_sleeps - start_sleeps)) -v hz="$hz" \
    -v what="$what" -v load="$(cut -d' ' -f1 /proc/loadavg)" \
    'BEGIN { printf "%s: the game %.2f %% of one core, the X server %.2f %%, %d sleeps a second (load %s)\n", what, 100 * g / hz / 20, 100 * x / hz / 20, s / 20, load }'
}
measure "idle, 960 x 720" "$work/idle.keys" "$work/window.toml"
measure "playing, 960 x 720" "$work/game.keys" "$work/window.toml"
measure "idle, 1920 x 1080 fullscreen" "$work/idle.keys" "$work/fullscreen.toml"
measure "playing, 1920 x 1080 fullscreen" "$work/game.keys" "$work/fullscreen.toml"
