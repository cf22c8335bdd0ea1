#!/usr/bin/env bash
# Whole-process timings of deftrans translating views: a view of 8 joined
# files, 255 fields (69 of them computed) and 100 comparisons, against a view
# of one file and one field from the same dictionary (goal: at most twice as
# long).
# Usage: run_views.sh BUILD_DIR [WORK_DIR] [RUNS]
# The dictionary is generated into WORK_DIR/views (kept for later runs); each
# timing is the median of RUNS runs (default 21).
set -euo pipefail
# shellcheck source=timing.sh
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/timing.sh"
build=$(cd "${1:?usage: run_views.sh BUILD_DIR [WORK_DIR] [RUNS]}" && pwd)
work=${2:-$build/bench/translator}
mkdir -p "$work" && work=$(cd "$work" && pwd)
runs=${3:-21}
deftrans="$build/bin/deftrans"
dict="$work/views"

need_built "$deftrans" "$build/bench/make_bench_views"
if [ ! -e "$dict/VIEW.DDF" ]; then
  "$build/bench/make_bench_views" "$dict"
fi

# view.ddf is read in the current directory.
cd "$dict"
"$deftrans" "/V:Large" "/D:$dict" /O:large > /dev/null
"$deftrans" "/V:Small" "/D:$dict" /O:small > /dev/null
t_large=$(median_ms "$deftrans" "/V:Large" "/D:$dict" /O:large)
t_small=$(median_ms "$deftrans" "/V:Small" "/D:$dict" /O:small)

machine_line
echo "median of $runs runs each, whole process, wall time:"
printf '  translate "Large" (8 files, 255 fields, 100 comparisons): %8s ms  (%s lines)\n' \
  "$t_large" "$(wc -l < large.lka)"
printf '  translate "Small" (1 file, 1 field):                      %8s ms  (%s lines)\n' \
  "$t_small" "$(wc -l < small.lka)"
ratio_goal "$t_large" "$t_small" large/small
