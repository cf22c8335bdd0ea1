#!/usr/bin/env bash
# Runs every fuzz target in BUILD/fuzz briefly (a number of inputs or 30 s, whichever comes first),
# starting from its seed corpus in fuzz/corpus/NAME when there is one.
set -euo pipefail
build=${1:-build-fuzz}
runs=${FUZZ_RUNS:-20000}
shopt -s nullglob
count=0
for target in "$build"/fuzz/*; do
  [ -f "$target" ] && [ -x "$target" ] || continue
  name=$(basename "$target")
  # New inputs go to a scratch folder; the committed seeds stay as they are.
  scratch="$build/fuzz/$name.corpus"
  rm -rf "$scratch" && mkdir -p "$scratch"
  corpus=("$scratch")
  [ -d "fuzz/corpus/$name" ] && corpus+=("fuzz/corpus/$name")
  echo "fuzz: $name ($runs runs)"
  "$target" -runs="$runs" -max_total_time="${FUZZ_SECONDS:-30}" -max_len=4096 -timeout=10 -rss_limit_mb=2048 "${corpus[@]}" \
    > "$build/fuzz/$name.log" 2>&1 || { tail -40 "$build/fuzz/$name.log"; exit 1; }
  count=$((count + 1))
done
echo "fuzz: $count targets ran clean"
