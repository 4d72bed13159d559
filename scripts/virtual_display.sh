# Sourced, not run, by the test command and the window benchmarks: a display for windows,
# and the CPU a process uses.

# ensure_display [WIDTHxHEIGHT]: starts Xvfb (1280x1024 unless told) on a free display (it
# picks the number and writes it once ready) when there is none; it ends with the calling
# script, and its process is $virtual_display_pid.
ensure_display() {
  [ -n "${DISPLAY:-}" ] && return
  local display_file size="${1:-1280x1024}"
  display_file="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
  virtual_display_pid=$!
  trap 'kill $virtual_display_pid 2>/dev/null || true' EXIT
  for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
  export DISPLAY=":$(tr -d '[:space:]' <"$display_file")"
  rm -f "$display_file"
}

# report_cpu PID SETTLE SPAN WHAT: prints the share of one core the process uses over SPAN
# seconds, after SETTLE seconds of start-up, read from /proc; then waits for it to end.
report_cpu() {
  local pid=$1 settle=$2 span=$3 what=$4 start end
  sleep "$settle"
  start=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  sleep "$span"
  end=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  wait "$pid"
  awk -v t=$((end - start)) -v hz="$(getconf CLK_TCK)" -v s="$span" -v what="$what" \
    'BEGIN { printf "%s: %.2f %% of one core over %d s\n", what, 100 * t / hz / s, s }'
}
