#!/usr/bin/env bash
# Runs every fuzz target of BUILD briefly (a number of inputs or 30 s,
# whichever comes first), starting from its seed corpus in fuzz/corpus/NAME.
# The targets are the ones the configure listed in BUILD/fuzz/targets.txt;
# the run fails when that list is missing or empty, when a listed target was
# not built or has no seeds, and when fewer targets ran than were built.
set -euo pipefail
build=${1:-build-fuzz}
runs=${FUZZ_RUNS:-20000}
list="$build/fuzz/targets.txt"
[ -s "$list" ] || { echo "fuzz: no list of targets in $list (configure with -DLORVIK_FUZZ=ON)" >&2; exit 1; }
mapfile -t targets < <(grep . "$list")
[ ${#targets[@]} -gt 0 ] || { echo "fuzz: $list names no target" >&2; exit 1; }
built=0
for target in "$build"/fuzz/*; do
  [ -f "$target" ] && [ -x "$target" ] && built=$((built + 1))
done
count=0
for name in "${targets[@]}"; do
  target="$build/fuzz/$name"
  [ -x "$target" ] || { echo "fuzz: $name is listed but was not built" >&2; exit 1; }
  seeds="fuzz/corpus/$name"
  [ -n "$(ls -A "$seeds" 2>/dev/null)" ] || { echo "fuzz: $name has no seeds in $seeds" >&2; exit 1; }
  # New inputs go to a scratch folder; the committed seeds stay as they are.
  scratch="$build/fuzz/$name.corpus"
  rm -rf "$scratch" && mkdir -p "$scratch"
  echo "fuzz: $name ($runs runs)"
  "$target" -runs="$runs" -max_total_time="${FUZZ_SECONDS:-30}" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    "$scratch" "$seeds" > "$build/fuzz/$name.log" 2>&1 || { tail -40 "$build/fuzz/$name.log"; exit 1; }
  count=$((count + 1))
done
if [ "$count" -lt "$built" ]; then
  echo "fuzz: $count targets ran, but $built were built (a target missing from $list)" >&2
  exit 1
fi
echo "fuzz: $count targets ran clean"
