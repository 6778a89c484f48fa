#!/usr/bin/env bash
# The package check passes on the project's lists, names glslang-tools when its line is
# dropped (glslang's CMake package needs its validator, yet glslang-dev does not pull it in),
# and refuses to judge a build folder that recorded nothing.
set -uo pipefail
source_dir=$1
build_dir=$2
check=$source_dir/scripts/check-deps
if [ ! -f "$build_dir/configure-files.txt" ]; then
  echo "configured without scripts/trace-configure; nothing to check"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$check" "$build_dir" >"$work/out" 2>&1 || { cat "$work/out"; fail "the project's own lists do not pass"; }

mkdir "$work/lists"
for f in "$source_dir"/scripts/deps/*.txt; do
  sed 's/\bglslang-tools\b//' "$f" >"$work/lists/$(basename "$f")"
done
if "$check" --lists "$work/lists" "$build_dir" >"$work/out" 2>&1; then
  cat "$work/out"; fail "passed without glslang-tools"
fi
grep -q 'not installed by the set-up: glslang-tools ' "$work/out" || { cat "$work/out"; fail "did not name glslang-tools"; }

mkdir "$work/empty"
: >"$work/empty/configure-files.txt"
if "$check" "$work/empty" >"$work/out" 2>&1; then
  cat "$work/out"; fail "passed on a build folder that recorded nothing"
fi
grep -q 'cannot judge' "$work/out" || { cat "$work/out"; fail "no clear reason for refusing an empty record"; }
