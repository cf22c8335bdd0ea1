#!/usr/bin/env bash
# Whole-process benchmark of msgbank: a generated help text file of MESSAGES
# messages (1,000,000 by default, about 100 MB) is loaded into a new help
# record file and exported again; the sqlite3 shell imports the same rows
# (number, text) into a table with an integer primary key inside one
# transaction, in the same run, as the yardstick.  Goals: each msgbank run
# within 2 times the sqlite3 import, and a peak resident size under 16 MiB
# whatever the size (a smaller file is run too, to show it does not grow).
#
# Usage: run.sh BUILD_DIR WORK_DIR [MESSAGES]
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR WORK_DIR [MESSAGES]}
work=${2:?usage: run.sh BUILD_DIR WORK_DIR [MESSAGES]}
messages=${3:-1000000}
msgbank=$(cd "$build" && pwd)/bin/msgbank
command -v sqlite3 >/dev/null || { echo "sqlite3 shell not found" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found" >&2; exit 2; }
mkdir -p "$work"
cd "$work"

# One line per message: 72 visible characters and a few attribute codes, so
# that every line is kept whole and the export gives back the same bytes.
generate() {
  awk -v n="$1" 'BEGIN {
    t = "$e1Help$e0 text of a message for the benchmark, codes $eF4and$e0 more, item"
    for (i = 1; i <= n; i++) printf "%d,\"%s %07d\"\r\n", i, t, i
  }'
}

# Runs a command under /usr/bin/time; sets seconds and peak_kib.
measure() {
  local log
  log=$(mktemp)
  /usr/bin/time -v "$@" > run.out 2> "$log" || { cat run.out "$log" >&2; rm -f "$log"; exit 1; }
  seconds=$(awk -F': ' '/Elapsed \(wall clock\)/ {
    n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$log")
  peak_kib=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$log")
  rm -f "$log"
}

verdict() {  # verdict SECONDS LIMIT_SECONDS PEAK_KIB
  awk -v s="$1" -v l="$2" -v m="$3" 'BEGIN {
    printf "%s%s", (s <= l ? "within 2x" : "SLOWER than 2x"), (m < 16384 ? ", under 16 MiB" : ", OVER 16 MiB") }'
}

for size in $((messages / 10)) "$messages"; do
  rm -f BENCH.TXT BENCH.HLP BACK.TXT bench.db
  generate "$size" > BENCH.TXT
  bytes=$(wc -c < BENCH.TXT)
  echo "== $size messages, $bytes bytes of help text"

  measure sqlite3 bench.db <<'SQL'
CREATE TABLE help(number INTEGER PRIMARY KEY, text TEXT);
BEGIN;
.mode csv
.import BENCH.TXT help
COMMIT;
SQL
  base=$seconds
  printf '  sqlite3 import    %7.2f s  peak %6d KiB\n' "$base" "$peak_kib"
  limit=$(awk -v b="$base" 'BEGIN { print 2 * b }')

  measure "$msgbank" BENCH.TXT +C
  grep -q "^$size record(s) were inserted into BENCH.HLP" run.out || { cat run.out >&2; exit 1; }
  printf '  msgbank load      %7.2f s  peak %6d KiB  %s\n' "$seconds" "$peak_kib" \
    "$(verdict "$seconds" "$limit" "$peak_kib")"

  measure "$msgbank" BENCH.HLP BACK
  grep -q "^$size record(s) were read from BENCH.HLP." run.out || { cat run.out >&2; exit 1; }
  printf '  msgbank export    %7.2f s  peak %6d KiB  %s\n' "$seconds" "$peak_kib" \
    "$(verdict "$seconds" "$limit" "$peak_kib")"
  cmp -s BENCH.TXT BACK.TXT && echo "  the export is the same bytes as the generated text" \
    || { echo "  the export differs from the generated text" >&2; exit 1; }
done
rm -f BENCH.TXT BENCH.HLP BACK.TXT bench.db run.out
