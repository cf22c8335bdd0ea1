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
# shellcheck source=median.sh
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/median.sh"
build=$(cd "${1:?usage: run_bench.sh BUILD_DIR [WORK_DIR] [RUNS]}" && pwd)
work=${2:-$build/bench/translator}
mkdir -p "$work" && work=$(cd "$work" && pwd)
runs=${3:-21}
deftrans="$build/bin/deftrans"
sample="$build/examples/sample"
large="$work/large"

for needed in "$deftrans" "$build/bench/make_bench_dictionary" "$sample/FILE.DDF"; do
  [ -e "$needed" ] || { echo "missing $needed: build the default targets first" >&2; exit 1; }
done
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

echo "machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "median of $runs runs each, whole process, wall time:"
printf '  translate "%s" (10,000 files x 20 fields): %8s ms  (%s lines)\n' \
  "$large_file" "$t_large" "$(wc -l < large.lka)"
printf '  translate "%s" (the sample installation):     %8s ms  (%s lines)\n' \
  "$small_file" "$t_small" "$(wc -l < small.lka)"
printf '  list /F:* (%s entries):                        %8s ms\n' "$listed" "$t_list"
awk -v l="$t_large" -v s="$t_small" -v t="$t_list" 'BEGIN {
  ratio = l / s
  printf "  ratio large/sample: %.2f (goal <= 2.00): %s\n", ratio, ratio <= 2.0 ? "met" : "MISSED"
  printf "  listing: %.2f ms (goal < 1000 ms): %s\n", t, t < 1000 ? "met" : "MISSED"
  exit (ratio <= 2.0 && t < 1000) ? 0 : 1
}'
