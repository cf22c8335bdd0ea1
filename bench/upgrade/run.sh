#!/usr/bin/env bash
# The upgrade benchmark: converts generated old-form dictionaries of 500,
# 1000 and 2000 files with 20 fields each (10,000, 20,000 and 40,000 fields;
# a quarter of a name per file mended by the replacement table: 125, 250 and
# 500 names) as whole processes, answered from a response file, and reports
# the best time of RUNS rounds (default 3) with the time per 1,000 fields.
# Checks the goals: the largest under 10 seconds, and the time per field of
# the largest no more than 1.5 times that of the smallest (it grows no faster
# than the number of fields).
#
#   bench/upgrade/run.sh BUILD_DIR [RUNS]
set -euo pipefail
build=$(cd "${1:?usage: run.sh BUILD_DIR [RUNS]}" && pwd)
runs=${2:-3}
upgrade="$build/bin/upgrade"
generator="$build/bench/make_old_bench_dictionary"
[ -x "$upgrade" ] && [ -x "$generator" ] || {
  echo "build upgrade and make_old_bench_dictionary in $build first" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# The replacement table, then "n" at the question about LORVIK files.
printf '_\r\n_\r\n_\r\n_\r\n_\r\n_\r\n_\r\n_\r\nn\r\n' > answers.rsp

declare -A per_k
status=0
for files in 500 1000 2000; do
  fields=$((files * 20))
  invalid=$((files / 4))
  rm -rf model && mkdir model
  "$generator" model "$files" "$fields" "$invalid"
  best=
  for _ in $(seq 1 "$runs"); do
    rm -rf dict && cp -r model dict
    start=$(date +%s%N)
    "$upgrade" /D:dict /I:answers.rsp /L:upgrade.log < /dev/null > screen.out
    end=$(date +%s%N)
    ms=$(( (end - start) / 1000000 ))
    [ -z "$best" ] || [ "$ms" -lt "$best" ] && best=$ms
  done
  changed=$(grep -c 'Name changed to' upgrade.log || true)
  [ "$changed" -eq "$invalid" ] || { echo "expected $invalid names changed, the log has $changed" >&2; status=1; }
  per=$(awk -v t="$best" -v n="$fields" 'BEGIN { printf "%.1f", t * 1000 / n }')
  per_k[$files]=$per
  echo "files $files, fields $fields, mended names $invalid: best ${best} ms (${per} ms per 1,000 fields)"
  last_ms=$best
done
if [ "$last_ms" -ge 10000 ]; then echo "GOAL MISSED: 40,000 fields took ${last_ms} ms (goal < 10,000)"; status=1; fi
growth=$(awk -v a="${per_k[2000]}" -v b="${per_k[500]}" 'BEGIN { printf "%.2f", a / b }')
echo "time per field, 40,000 against 10,000 fields: x$growth (goal <= 1.5)"
awk -v g="$growth" 'BEGIN { exit !(g > 1.5) }' && { echo "GOAL MISSED: growth"; status=1; }
exit $status
