#!/bin/sh
# compile_planted.sh COMPILER HEADER FILE forbidden|allowed
# Compiles FILE as the library's layers are compiled, with HEADER forced in. "forbidden": the
# compile must fail with the text of FILE's first line ("// expect: TEXT") among its errors.
# "allowed": the same file compiles once WORMPIT_HOST_CALLS_ALLOWED opts it out.
set -u
compiler=$1 header=$2 file=$3 mode=$4
object=$(mktemp) || exit 1
trap 'rm -f "$object"' EXIT
expected=$(sed -n '1s|^// expect: ||p' "$file")
case "$mode" in
  forbidden)
    if output=$("$compiler" -std=c++20 -include "$header" -c "$file" -o "$object" 2>&1); then
      echo "$file compiled, though it uses a host call" >&2
      exit 1
    fi
    case "$output" in
      *"$expected"*) exit 0 ;;
    esac
    printf '%s failed without naming "%s":\n%s\n' "$file" "$expected" "$output" >&2
    exit 1
    ;;
  allowed)
    exec "$compiler" -std=c++20 -DWORMPIT_HOST_CALLS_ALLOWED -include "$header" -c "$file" -o "$object"
    ;;
esac
echo "usage: compile_planted.sh COMPILER HEADER FILE forbidden|allowed" >&2
exit 2
