#!/usr/bin/env bash
# The server under load on loopback: ROOMS rooms (1000) of two simulated players, each sending
# RATE messages a second (72, the game's own rate) for SECONDS (60), the server on its one
# thread and the players on THREADS threads (8) of their own. The server keeps the last core to
# itself and the players have the others, so the load never takes the server's core. Prints what
# the load generator counted (messages lost, the relay's latency), the server's memory with no
# room and with every room open, its CPU and the players' over the middle third of the run, and
# the machine's load average.
#   bench/server_load.sh [BUILD_DIR] [ROOMS] [RATE] [SECONDS] [THREADS]
set -euo pipefail
build=${1:-build}
rooms=${2:-1000}
rate=${3:-72}
seconds=${4:-60}
threads=${5:-8}
last_cpu=$(($(nproc) - 1))
server_cpus=(taskset -c "$last_cpu")
load_cpus=(taskset -c "0-$((last_cpu - 1))")
[ "$last_cpu" -gt 0 ] || { server_cpus=(); load_cpus=(); }
log="$(mktemp)"
"${server_cpus[@]}" "$build/app/wormpit-server" --port 0 --max-rooms "$rooms" >"$log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true; rm -f "$log"' EXIT
for _ in $(seq 50); do grep -q listening "$log" && break; sleep 0.1; done
url="$(sed -n 's/.*listening on //p' "$log")"
rss() { awk '/VmRSS/ {print $2}' "/proc/$server/status"; }
cpu() { awk '{print $14 + $15}' "/proc/$1/stat"; }
idle=$(rss)
"${load_cpus[@]}" "${NET_LOAD:-$build/bench/net_load}" "$url" "$rooms" "$rate" "$seconds" "$threads" &
load=$!
# The rooms open within a second; the middle third of the play is measured.
third=$((seconds / 3 > 0 ? seconds / 3 : 1))
sleep $((1 + third))
busy=$(rss)
cpu_start=$(cpu $server)
load_start=$(cpu $load)
sleep "$third"
cpu_end=$(cpu $server)
load_end=$(cpu $load)
status=0
wait $load || status=$?
echo "server memory: ${idle} KiB with no room, ${busy} KiB with $rooms rooms: $(((busy - idle) / rooms)) KiB a room"
awk -v t=$((cpu_end - cpu_start)) -v hz="$(getconf CLK_TCK)" -v s="$third" \
  'BEGIN { printf "server CPU under the load: %.0f %% of one core\n", 100 * t / hz / s }'
# The players' threads are far from busy, or the load, not the server, would be measured.
awk -v t=$((load_end - load_start)) -v hz="$(getconf CLK_TCK)" -v s="$third" -v n="$threads" \
  'BEGIN { printf "players CPU: %.0f %% of a core a thread on %d threads\n", 100 * t / hz / s / n, n }'
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
exit $status
