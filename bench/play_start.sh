#!/usr/bin/env bash
# How long ./scripts/play takes to start the game when nothing changed: set-up check, build
# check and the game's start-up to its first wait (headless, ended at once), five times.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/play --headless --time-limit 0 >/dev/null
for run in 1 2 3 4 5; do
  /usr/bin/time -f "run $run: %e s wall, %U s user, %S s system" ./scripts/play --headless --time-limit 0 >/dev/null
done
