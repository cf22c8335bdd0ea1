#!/usr/bin/env bash
# The layout and command file benchmark: whole runs of upgrade that convert a
# directory of COUNT release 2 layouts and COUNT release 2 compiled command
# files (100 and 1,000 of each), on a small old-form dictionary, answered
# from a response file; beside each, cp of the same files followed by sync
# (each converted file is synced before its rename, so that is the floor).
# Reports the best time of RUNS rounds (default 3) and checks the goal: the
# time per file of the 1,000 run no more than 1.5 times that of the 100 run.
#
#   bench/upgrade/run_files.sh BUILD_DIR [RUNS]
set -euo pipefail
build=$(cd "${1:?usage: run_files.sh BUILD_DIR [RUNS]}" && pwd)
runs=${2:-3}
upgrade="$build/bin/upgrade"
dictionary="$build/bench/make_old_bench_dictionary"
reports="$build/bench/make_old_bench_reports"
for tool in "$upgrade" "$dictionary" "$reports"; do
  [ -x "$tool" ] || { echo "build $(basename "$tool") in $build first" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir model && "$dictionary" model 10 100 4
# The table, "y", ESC at the views, then the directory at each of the two
# other prompts.
printf '_\r\n_\r\n_\r\n_\r\n_\r\n_\r\n_\r\n_\r\ny\r\n\033FILES\r\n\033FILES\r\n\033' > answers.rsp

best_of() {  # best_of COMMAND...: the best wall time in ms of $runs runs, after prepare
  local best= start end ms
  for _ in $(seq 1 "$runs"); do
    prepare
    start=$(date +%s%N)
    "$@" > /dev/null
    end=$(date +%s%N)
    ms=$(( (end - start) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}

declare -A per_file
status=0
for count in 100 1000; do
  rm -rf files.model && mkdir files.model
  "$reports" files.model "$count"
  prepare() { rm -rf dict FILES copy && cp -r model dict && cp -r files.model FILES && sync; }
  upgrade_ms=$(best_of "$upgrade" /D:dict /I:answers.rsp /L:upgrade.log)
  converted=$(grep -c 'File converted successfully' upgrade.log || true)
  if [ "$converted" -ne $((2 * count)) ]; then
    echo "expected $((2 * count)) files converted, the log has $converted" >&2; status=1
  fi
  prepare() { rm -rf copy; sync; }
  copy_ms=$(best_of sh -c 'cp -r files.model copy && sync')
  per=$(awk -v t="$upgrade_ms" -v n="$((2 * count))" 'BEGIN { printf "%.3f", t / n }')
  per_file[$count]=$per
  echo "$count layouts + $count command files: upgrade ${upgrade_ms} ms (${per} ms per file), cp + sync ${copy_ms} ms"
done
growth=$(awk -v a="${per_file[1000]}" -v b="${per_file[100]}" 'BEGIN { printf "%.2f", a / b }')
echo "time per file, 1,000 against 100 of each: x$growth (goal <= 1.5)"
awk -v g="$growth" 'BEGIN { exit !(g > 1.5) }' && { echo "GOAL MISSED: growth"; status=1; }
exit $status
