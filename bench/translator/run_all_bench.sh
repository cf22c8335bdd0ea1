#!/usr/bin/env bash
# Whole-process timings of deftrans /A:, every definition of an installation
# in one run, on generated installations of 1,000 and 10,000 file
# definitions of 20 fields, with one view and one layout file for each 100
# of them (10 and 100):
#   - one /A: run against one deftrans run for each definition (/F:, /V:,
#     /L:), on the installation of 10,000 (goal: at least 10 times faster);
#   - the time of /A: per definition at 1,000 and at 10,000 definitions
#     (goal: no higher at 10,000).
# Usage: run_all_bench.sh BUILD_DIR [WORK_DIR] [RUNS] [STEP]
# The installations are generated into WORK_DIR once (kept for later runs).
# Each /A: timing is the median of RUNS runs (default 5), each into a new
# directory.  The runs of one definition each take every
# STEP-th definition (default 1: all of them) and count each STEP times.
set -euo pipefail
# shellcheck source=timing.sh
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/timing.sh"
build=$(cd "${1:?usage: run_all_bench.sh BUILD_DIR [WORK_DIR] [RUNS] [STEP]}" && pwd)
work=${2:-$build/bench/translator/all}
mkdir -p "$work" && work=$(cd "$work" && pwd)
runs=${3:-5}
step=${4:-1}
deftrans="$build/bin/deftrans"
make_dictionary="$build/bench/make_bench_dictionary"
make_layout="$build/bench/make_bench_layout"

need_built "$deftrans" "$make_dictionary" "$make_layout"

# installation FILES: the directory of the installation of FILES file
# definitions, generated when it is not there yet.
installation() {
  local files=$1 dir="$work/installation_$1" n
  if [ ! -e "$dir/VIEW.DDF" ]; then
    rm -rf "$dir"
    "$make_dictionary" "$dir" "$files" 20 $((files / 100)) > /dev/null
    for ((n = 1; n <= files / 100; n++)); do
      "$make_layout" "$dir/$(printf 'R%04d.LYT' "$n")" 200 3 > /dev/null
    done
  fi
  echo "$dir"
}

# all_ms DIR...: the median time of /A: in each DIR, in milliseconds, the
# directories taking turns.  Each run writes into a new directory, removed
# only after all the runs: a removal just before a run would make the file
# system's search for free inodes part of the timing.
all_ms() {
  local dir i start end
  declare -A times=()
  for ((i = 0; i < runs; i++)); do
    for dir in "$@"; do
      start=$(date +%s%N)
      (cd "$dir" && "$deftrans" "/A:run$i" > /dev/null)
      end=$(date +%s%N)
      times[$dir]+="$(( (end - start) / 1000 )) "
    done
  done
  for dir in "$@"; do
    rm -rf "$dir"/run*
    printf '%s ' "$(printf '%s\n' ${times[$dir]} | median_of)"
  done
  echo
}

# one_by_one_ms DIR FILES: one deftrans run for each STEP-th definition,
# in milliseconds for all of them.
one_by_one_ms() {
  local dir=$1 files=$2 n start end
  start=$(date +%s%N)
  (
    cd "$dir"
    for ((n = 1; n <= files; n += step)); do
      "$deftrans" "/F:$(printf 'File %05d' "$n")" /O:one > /dev/null
    done
    for ((n = 1; n <= files / 100; n += step)); do
      "$deftrans" "/V:$(printf 'View %05d' "$n")" /O:one > /dev/null
      "$deftrans" "/L:$(printf 'R%04d' "$n")" /O:one > /dev/null
    done
  )
  end=$(date +%s%N)
  awk -v t=$(( (end - start) / 1000 )) -v s="$step" 'BEGIN { printf "%.2f", t * s / 1000 }'
}

small=$(installation 1000)
large=$(installation 10000)
rm -rf "$large/out"
(cd "$large" && "$deftrans" /A:out > /dev/null) || { echo "deftrans /A: failed" >&2; exit 1; }
definitions=$(ls "$large/out" | grep -c '^[fvl]_')
read -r t_small t_large < <(all_ms "$small" "$large")
t_each=$(one_by_one_ms "$large" 10000)

machine_line
echo "whole processes, wall time; /A: the median of $runs runs:"
printf '  /A: on 1,020 definitions (1,000 files, 10 views, 10 layouts):       %10s ms\n' "$t_small"
printf '  /A: on 10,200 definitions (10,000 files, 100 views, 100 layouts):   %10s ms  (%s files, ALL.LKA %s bytes)\n' \
  "$t_large" "$definitions" "$(wc -c < "$large/out/ALL.LKA")"
printf '  one run per definition, the same 10,200 definitions (every %s.):    %10s ms\n' "$step" "$t_each"
awk -v s="$t_small" -v l="$t_large" -v e="$t_each" 'BEGIN {
  per_small = s / 1020; per_large = l / 10200; speedup = e / l; growth = per_large / per_small
  printf "  per definition: %.3f ms at 1,020, %.3f ms at 10,200 (ratio %.2f, goal <= 1.00): %s\n",
    per_small, per_large, growth, (growth <= 1.0 ? "met" : "MISSED")
  printf "  one run per definition / one /A: run: %.1f (goal >= 10): %s\n",
    speedup, (speedup >= 10 ? "met" : "MISSED")
  exit (speedup >= 10 && growth <= 1.0) ? 0 : 1
}'
