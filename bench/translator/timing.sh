# shellcheck shell=bash
# Sourced by the translator's benchmark scripts: what they share.

# need_built PATH...: each of the build's outputs a benchmark runs or reads
# is there; else a message, and the script ends with status 1.
need_built() {
  local needed
  for needed in "$@"; do
    [ -e "$needed" ] || { echo "missing $needed: build the default targets first" >&2; exit 1; }
  done
}

# machine_line: the first line of a report, the machine the figures are of.
machine_line() {
  echo "machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
}

# median_of: the median of the $runs times in microseconds on the standard
# input, in milliseconds.
median_of() {
  sort -n | awk -v n="$runs" 'NR == int((n + 1) / 2) { printf "%.2f", $1 / 1000 }'
}

# median_ms COMMAND...: the median wall time in milliseconds of $runs runs
# of the command, its standard output thrown away.
median_ms() {
  local times=() start end
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    "$@" > /dev/null
    end=$(date +%s%N)
    times+=($(( (end - start) / 1000 )))
  done
  printf '%s\n' "${times[@]}" | median_of
}

# paired_median_ms "COMMAND A" "COMMAND B": both commands (each a string of
# words, split at blanks) run in turn $runs times, so that a change in the
# machine's load reaches both alike; prints the two medians in milliseconds.
paired_median_ms() {
  local a=() b=() start mid end
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    $1 > /dev/null
    mid=$(date +%s%N)
    $2 > /dev/null
    end=$(date +%s%N)
    a+=($(( (mid - start) / 1000 )))
    b+=($(( (end - mid) / 1000 )))
  done
  printf '%s %s\n' "$(printf '%s\n' "${a[@]}" | median_of)" "$(printf '%s\n' "${b[@]}" | median_of)"
}

# ratio_goal LARGE SMALL WHAT: the report's line of the ratio LARGE / SMALL
# against the goal of at most 2; the status is 0 when the goal is met.
ratio_goal() {
  awk -v l="$1" -v s="$2" -v what="$3" 'BEGIN {
    ratio = l / s
    printf "  ratio %s: %.2f (goal <= 2.00): %s\n", what, ratio, ratio <= 2.0 ? "met" : "MISSED"
    exit ratio <= 2.0 ? 0 : 1
  }'
}
