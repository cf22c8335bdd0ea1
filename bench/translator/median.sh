# Sourced by the translator's benchmark scripts: median_ms COMMAND... prints
# the median wall time in milliseconds of $runs runs of the command, its
# standard output thrown away.
median_ms() {
  local times=() start end
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    "$@" > /dev/null
    end=$(date +%s%N)
    times+=($(( (end - start) / 1000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk -v n="$runs" 'NR == int((n + 1) / 2) { printf "%.2f", $1 / 1000 }'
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
  local median='NR == int((n + 1) / 2) { printf "%.2f", $1 / 1000 }'
  printf '%s %s\n' "$(printf '%s\n' "${a[@]}" | sort -n | awk -v n="$runs" "$median")" \
    "$(printf '%s\n' "${b[@]}" | sort -n | awk -v n="$runs" "$median")"
}
