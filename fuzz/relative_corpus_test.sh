#!/usr/bin/env bash
# A fuzz target run as libFuzzer's users run it: from a directory of their own with a corpus
# directory named relatively. The new inputs must land in that corpus, and the directory the
# run started in must still be the one it uses.
set -euo pipefail
fuzzer="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir corpus
"$fuzzer" -runs=2000 -seed=1 corpus >log.txt 2>&1 || { cat log.txt; exit 1; }
if grep -q "No such file or directory" log.txt; then
  cat log.txt
  exit 1
fi
found=$(find corpus -type f | wc -l)
if [ "$found" -eq 0 ]; then
  echo "no inputs were written to the relative corpus directory"
  cat log.txt
  exit 1
fi
echo "$found inputs in ./corpus"
