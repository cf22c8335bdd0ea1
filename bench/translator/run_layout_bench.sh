#!/usr/bin/env bash
# Whole-process timings of deftrans /L: on a generated layout of 2,000 items
# in 30 nested groups against one of a single item (goal: the first takes at
# most twice as long as the second); the peak resident size of the large run.
# Usage: run_layout_bench.sh BUILD_DIR [WORK_DIR] [RUNS]
# Each timing is the median of RUNS runs (default 21), the two translations
# taking turns.
set -euo pipefail
# shellcheck source=timing.sh
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/timing.sh"
build=$(cd "${1:?usage: run_layout_bench.sh BUILD_DIR [WORK_DIR] [RUNS]}" && pwd)
work=${2:-$build/bench/translator/layouts}
runs=${3:-21}
deftrans="$build/bin/deftrans"
generate="$build/bench/make_bench_layout"

need_built "$deftrans" "$generate"
mkdir -p "$work"
cd "$work"
"$generate" LARGE.LYT 2000 30 > /dev/null
"$generate" SMALL.LYT 1 0 > /dev/null

"$deftrans" /L:large /O:large > /dev/null
"$deftrans" /L:small /O:small > /dev/null
read -r t_large t_small < <(paired_median_ms "$deftrans /L:large /O:large" "$deftrans /L:small /O:small")
peak_kib=$( { /usr/bin/time -f '%M' "$deftrans" /L:large /O:large > /dev/null; } 2>&1 | tail -1)

machine_line
echo "median of $runs runs each, whole process, wall time:"
printf '  translate LARGE.LYT (2,000 items, 30 nested groups, %s bytes): %8s ms  (%s lines)\n' \
  "$(wc -c < LARGE.LYT)" "$t_large" "$(wc -l < large.lka)"
printf '  translate SMALL.LYT (one item, %s bytes):                       %8s ms  (%s lines)\n' \
  "$(wc -c < SMALL.LYT)" "$t_small" "$(wc -l < small.lka)"
printf '  peak resident size of the large run: %s KiB\n' "$peak_kib"
ratio_goal "$t_large" "$t_small" large/small
