#!/usr/bin/env bash
# A network game over a slow, lossy network of its own: network namespaces for the server and
# each end, every end's link to the server delayed both ways by a VDE wirefilter and thinned by
# nftables. The ends play a scripted game; every end's trace must be the same and each record
# must replay to it. Prints the input delay each end played with and the time it waited.
#
#   netns_game.sh BUILD_DIR [--link-delay MS+JITTER] [--loss PERCENT] [--delay MS|auto]
#                 [--game-ms MS] [--watcher] [--paced]
#
# --paced plays at the wall clock's pace (the window backend, drawing off screen), as a
# person plays, so the time waited is the time a player would see the game stand; headless
# ends run as fast as the network lets them and always wait.
#
# Needs root, iproute2, nftables and VDE's vde_switch and wirefilter: without them it says
# why and exits 77 (skipped). Every namespace, process and file it made is gone when it exits,
# however it exits.
set -uo pipefail

build="${1:?usage: netns_game.sh BUILD_DIR [options]}"
shift
link_delay="150+30"
loss=2
delay=""
game_ms=8000
watcher=0
paced=0
while [ $# -gt 0 ]; do
  case "$1" in
    --link-delay) link_delay="$2"; shift 2 ;;
    --loss) loss="$2"; shift 2 ;;
    --delay) delay="$2"; shift 2 ;;
    --game-ms) game_ms="$2"; shift 2 ;;
    --watcher) watcher=1; shift ;;
    --paced) paced=1; shift ;;
    *) echo "netns_game.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

skip() {
  echo "skipped: $*"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "network namespaces need root"
for tool in ip nft vde_switch wirefilter; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/setup --test installs it)"
done

game="$build/app/wormpit"
server="$build/app/wormpit-server"
data="$build/data"
for needed in "$game" "$server" "$data"; do
  [ -e "$needed" ] || { echo "$needed is missing: build it first" >&2; exit 1; }
done

# Names of this run alone, so runs side by side never meet.
tag="wp$$"
hub="${tag}hub"
work="$(mktemp -d "${TMPDIR:-/tmp}/wormpit-netns-XXXXXX")"
# No player's own settings reach the ends.
export XDG_CONFIG_HOME="$work/config"
namespaces=()
pids=()

cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  sleep 0.2
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  for ns in "${namespaces[@]}"; do ip netns del "$ns" 2>/dev/null; done
  exec 3>&- 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

add_namespace() {
  ip netns add "$1" 2>"$work/netns.err" || skip "cannot make a network namespace: $(cat "$work/netns.err")"
  namespaces+=("$1")
  ip -n "$1" link set lo up
}

# The hub: one bridge every host's link ends on.
add_namespace "$hub"
ip -n "$hub" link add br0 type bridge
ip -n "$hub" link set br0 up
# The wirefilters and switches read a console on their standard input: one that never ends.
mkfifo "$work/console"
exec 3<>"$work/console"

# A host NAME at 10.84.60.N: a namespace with link e0 to the hub; with a delay, the link
# passes a VDE hub and a wirefilter on its way into the hub's bridge.
add_host() {
  local name="$1" number="$2" slow="$3"
  local ns="${tag}${name}"
  add_namespace "$ns"
  ip link add e0 netns "$ns" type veth peer name "${name}0" netns "$hub"
  ip -n "$ns" addr add "10.84.60.${number}/24" dev e0
  ip -n "$ns" link set e0 up
  if [ "$slow" -eq 0 ]; then
    ip -n "$hub" link set "${name}0" master br0 up
    return
  fi
  # e0 -> name0 =bridge= nameA -> vde_switch -> wirefilter -> nameB =br0= the others.
  ip -n "$hub" link add "${name}br" type bridge
  ip -n "$hub" tuntap add dev "${name}A" mode tap
  ip -n "$hub" tuntap add dev "${name}B" mode tap
  ip -n "$hub" link set "${name}0" master "${name}br" up
  ip -n "$hub" link set "${name}A" master "${name}br" up
  ip -n "$hub" link set "${name}B" master br0 up
  ip -n "$hub" link set "${name}br" up
  ip netns exec "$hub" vde_switch --hub --tap "${name}A" --sock "$work/${name}.vde" <&3 >"$work/${name}.switch.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do [ -e "$work/${name}.vde/ctl" ] && break; sleep 0.1; done
  ip netns exec "$hub" wirefilter -v "$work/${name}.vde:tap://${name}B" -d "$link_delay" <&3 \
    >"$work/${name}.wirefilter.log" 2>&1 &
  pids+=($!)
  if [ "$loss" != 0 ]; then
    # Loss of the game's own traffic each way, by the percent, on this host's link.
    local per_mille
    per_mille="$(awk -v p="$loss" 'BEGIN { printf "%d", p * 10 }')"
    ip netns exec "$ns" nft -f - <<EOF || skip "nftables does not work here"
table inet lossy {
  chain in { type filter hook input priority 0; iifname "e0" meta l4proto tcp numgen random mod 1000 < $per_mille drop; }
  chain out { type filter hook output priority 0; oifname "e0" meta l4proto tcp numgen random mod 1000 < $per_mille drop; }
}
EOF
  fi
}

add_host srv 1 0
add_host blue 2 1
add_host red 3 1
[ "$watcher" -eq 1 ] && add_host watch 4 1

ip netns exec "${tag}srv" "$server" --bind 10.84.60.1 --port 8460 >"$work/server.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do grep -q "listening on" "$work/server.log" && break; sleep 0.1; done
grep -q "listening on" "$work/server.log" || { cat "$work/server.log"; echo "the server did not start" >&2; exit 1; }
url="ws://10.84.60.1:8460"

# Blue drives the title menu into a two-player game and steers; red steers with W A S D.
printf '600 down 57\n650 up 57\n900 down 28\n950 up 28\n1400 down e0:72\n1500 up e0:72\n2300 down e0:75\n2400 up e0:75\n4000 down e0:77\n4100 up e0:77\n' >"$work/blue.keys"
printf '1600 down 31\n1700 up 31\n2500 down 32\n2600 up 32\n4500 down 17\n4600 up 17\n' >"$work/red.keys"
: >"$work/watch.keys"

# Each end bounded in time: the game, the waits of a slow network, and the handshake.
bound=$((game_ms / 1000 * 4 + 60))
start_end() {
  local name="$1" role="$2"
  local args=(--data "$data" "--$role" DUEL --server "$url" --keys "$work/$name.keys" --trace "$work/$name.trace"
              --record "$work/$name.rec" --time-limit "$game_ms")
  [ -n "$delay" ] && args+=(--config "$work/net.toml")
  if [ "$paced" -eq 1 ]; then
    SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ip netns exec "${tag}$name" timeout "$bound" "$game" "${args[@]}" \
      >"$work/$name.log" 2>&1 &
  else
    ip netns exec "${tag}$name" timeout "$bound" "$game" --headless "${args[@]}" >"$work/$name.log" 2>&1 &
  fi
  pids+=($!)
}
if [ -n "$delay" ]; then
  if [ "$delay" = auto ]; then echo '[net]' >"$work/net.toml"; echo 'delay = "auto"' >>"$work/net.toml"
  else printf '[net]\ndelay = %s\n' "$delay" >"$work/net.toml"; fi
fi

await_line() {
  local file="$1" text="$2"
  for _ in $(seq $((bound * 10))); do grep -q "$text" "$file" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}
start_end blue host
blue_pid=${pids[-1]}
await_line "$work/blue.log" "waiting for red" || { cat "$work/blue.log"; echo "blue did not open the room" >&2; exit 1; }
if [ "$watcher" -eq 1 ]; then
  start_end watch watch
  watch_pid=${pids[-1]}
  await_line "$work/watch.log" "watching room" || { cat "$work/watch.log"; echo "the watcher did not come" >&2; exit 1; }
fi
started=$(date +%s.%N)
start_end red join
red_pid=${pids[-1]}

failed=0
ends=(blue red)
end_pids=("$blue_pid" "$red_pid")
[ "$watcher" -eq 1 ] && { ends+=(watch); end_pids+=("$watch_pid"); }
for i in "${!ends[@]}"; do
  wait "${end_pids[$i]}"
  status=$?
  echo "== ${ends[$i]} (exit $status)"
  cat "$work/${ends[$i]}.log"
  [ "$status" -eq 0 ] || failed=1
done
finished=$(date +%s.%N)

# In step: the same trace at every end, and every record replays to it.
[ -s "$work/blue.trace" ] || { echo "blue wrote no trace" >&2; failed=1; }
for name in "${ends[@]}"; do
  if ! cmp -s "$work/blue.trace" "$work/$name.trace"; then
    echo "$name's trace differs from blue's" >&2
    failed=1
  fi
  "$game" --headless --data "$data" --keys "$work/$name.rec" --trace "$work/$name.replay" >/dev/null 2>&1
  if ! cmp -s "$work/blue.trace" "$work/$name.replay"; then
    echo "$name's record does not replay to the game played" >&2
    failed=1
  fi
done

ticks=$(wc -l <"$work/blue.trace")
echo "== figures: links ${link_delay} ms each way, ${loss} % loss each way, ${game_ms} ms of game ($ticks ticks)"
awk -v s="$started" -v f="$finished" 'BEGIN { printf "wall time from red'"'"'s start to the end: %.2f s\n", f - s }'
for name in "${ends[@]}"; do
  figure="$(grep -o 'input delay [0-9]* ms, [0-9.]* s waited' "$work/$name.log" | tail -n 1)"
  echo "$name: ${figure:-no figures}"
  # Every end, watcher too, names the one delay both players play with.
  [ "${figure%%,*}" = "$(grep -o 'input delay [0-9]* ms' "$work/blue.log" | tail -n 1)" ] ||
    { echo "$name's input delay is not blue's" >&2; failed=1; }
done
exit "$failed"
