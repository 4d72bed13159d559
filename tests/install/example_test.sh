#!/usr/bin/env bash
# Installs the library into a temporary prefix, builds the example program against the
# installed copy (once through its CMake package, once through pkg-config), runs both headless
# and checks they drew the same page and played the score.
#   example_test.sh BUILD_DIR SOURCE_DIR DATA_DIR CXX
set -euo pipefail
build=$1 source=$2 data=$3 cxx=$4
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

cmake --install "$build" --prefix "$prefix" >/dev/null
for header in wormpit/video/screen.h wormpit/runtime/program.h wormpit/hangul/hangul.h; do
  [ -f "$prefix/include/$header" ] || { echo "not installed: include/$header" >&2; exit 1; }
done
[ -f "$prefix/lib/cmake/wormpit/wormpitConfig.cmake" ] || { echo "no CMake package installed" >&2; exit 1; }
[ -f "$prefix/lib/pkgconfig/wormpit.pc" ] || { echo "no wormpit.pc installed" >&2; exit 1; }

# With CMake: find_package(wormpit) and wormpit::engine.
CXX="$cxx" cmake -S "$source/examples/showcase" -B "$work/with-cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/with-cmake" >/dev/null

# With pkg-config: the flags of wormpit.pc, static libraries and their private dependencies.
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
# shellcheck disable=SC2046
"$cxx" -o "$work/showcase-pkg-config" "$source/examples/showcase/showcase.cpp" $(pkg-config --cflags wormpit) \
  $(pkg-config --libs --static wormpit)

run() {
  local name=$1 program=$2
  (cd "$work" && "$program" --headless --data "$data" --screenshot "$work/$name.png" --wav "$work/$name.wav" \
    --time-limit 8000 >"$work/$name.out")
  grep -qx "showcase: mine 1" "$work/$name.out" || { echo "$name: the program's own globals were not its own" >&2; exit 1; }
  [ -s "$work/$name.png" ] || { echo "$name: no screenshot" >&2; exit 1; }
  # The score played: the capture holds sound, not only its header and silence.
  local bytes=$(($(stat -c %s "$work/$name.wav") - 44))
  [ "$bytes" -gt 100000 ] || { echo "$name: the capture is too short ($bytes bytes)" >&2; exit 1; }
  local peak
  peak="$(sox "$work/$name.wav" -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}')"
  awk -v p="$peak" 'BEGIN { exit !(p > 0.05) }' || { echo "$name: the capture is silent (peak $peak)" >&2; exit 1; }
}
run cmake "$work/with-cmake/showcase"
run pkg-config "$work/showcase-pkg-config"
cmp "$work/cmake.png" "$work/pkg-config.png"
echo "the example built both ways against the installed library and drew the same page"
