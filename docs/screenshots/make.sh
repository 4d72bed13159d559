#!/usr/bin/env bash
# Takes the three screenshots of the game from their key scripts, with the project's data.
set -euo pipefail
cd "$(dirname "$0")"
game="${1:-../../build/app/wormpit}"
data="${2:-../../build/data}"
"$game" --headless --data "$data" --keys title.keys --time-limit 1500 --screenshot title.png >/dev/null
"$game" --headless --data "$data" --seed 4 --keys play.keys --time-limit 2900 --screenshot play.png >/dev/null
"$game" --headless --data "$data" --seed 14 --keys gameover.keys --time-limit 30000 --screenshot gameover.png >/dev/null
