#!/usr/bin/env bash
# Whole-process timings of deftrans on a dictionary of 10,000 file
# definitions of 20 fields each, against the sample installation:
#   - translating one file definition of the large dictionary, and one of the
#     sample (goal: the first takes at most twice as long as the second);
#   - listing every file definition of the large dictionary with /F:*
#     (goal: under 1 second).
# Usage: run_bench.sh BUILD_DIR [WORK_DIR] [RUNS]
# The large dictionary is generated into WORK_DIR/large once (kept for later
# runs); each timing is the median of RUNS runs (default 21).
set -euo pipefail
# shellcheck source=timing.sh
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/timing.sh"
build=$(cd "${1:?usage: run_bench.sh BUILD_DIR [WORK_DIR] [RUNS]}" && pwd)
work=${2:-$build/bench/translator}
mkdir -p "$work" && work=$(cd "$work" && pwd)
runs=${3:-21}
deftrans="$build/bin/deftrans"
sample="$build/examples/sample"
large="$work/large"

need_built "$deftrans" "$build/bench/make_bench_dictionary" "$sample/FILE.DDF"
mkdir -p "$work/out"
if [ ! -e "$large/FILE.DDF" ]; then
  "$build/bench/make_bench_dictionary" "$large" 10000 20
fi


cd "$work/out"
# A file definition of the large dictionary whose field ids are its own
# (the generator repeats field ids past 65,535 fields).
large_file="File 01000"
small_file="Customers"
"$deftrans" "/F:$large_file" "/D:$large" /O:large > /dev/null
"$deftrans" "/F:$small_file" "/D:$sample" /O:small > /dev/null
t_large=$(median_ms "$deftrans" "/F:$large_file" "/D:$large" /O:large)
t_small=$(median_ms "$deftrans" "/F:$small_file" "/D:$sample" /O:small)
t_list=$(median_ms "$deftrans" "/F:*" "/D:$large")
listed=$("$deftrans" "/F:*" "/D:$large" | grep -o '     File [0-9]\{5\}' | wc -l)

machine_line
echo "median of $runs runs each, whole process, wall time:"
printf '  translate "%s" (10,000 files x 20 fields): %8s ms  (%s lines)\n' \
  "$large_file" "$t_large" "$(wc -l < large.lka)"
printf '  translate "%s" (the sample installation):     %8s ms  (%s lines)\n' \
  "$small_file" "$t_small" "$(wc -l < small.lka)"
printf '  list /F:* (%s entries):                        %8s ms\n' "$listed" "$t_list"
status=0
ratio_goal "$t_large" "$t_small" large/sample || status=1
awk -v t="$t_list" 'BEGIN {
  printf "  listing: %.2f ms (goal < 1000 ms): %s\n", t, t < 1000 ? "met" : "MISSED"
  exit t < 1000 ? 0 : 1
}' || status=1
exit "$status"
