#!/bin/sh
# Whole-process figures of mvutil on a file of N records (default 1,000,000)
# of 100 bytes with a unique 4-byte binary key: create, load, save, verify,
# salvage.
#   bench/recman/mvutil_load.sh [BUILD_DIR] [N]
set -eu
build=${1:-build}
n=${2:-1000000}
mvutil="$build/bin/mvutil"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$n" "$work/IN.SEQ" <<'PY'
import struct, sys
n, path = int(sys.argv[1]), sys.argv[2]
with open(path, "wb") as out:
    for k in range(n):
        body = bytes((ord("a") + (k + i) % 26) for i in range(4, 100))
        out.write(b"100," + struct.pack("<I", k) + body + b"\r\n")
PY

timed() {
  label=$1
  shift
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  echo "$label: $(echo "$end - $start" | bc) s"
}

"$mvutil" create "$work/BENCH.DAT" --record-length 100 --page-size 4096 --segment 1:4:0x04
timed "load $n records" "$mvutil" load "$work/BENCH.DAT" "$work/IN.SEQ"
timed "save $n records" "$mvutil" save "$work/BENCH.DAT" "$work/OUT.SEQ"
timed "verify" "$mvutil" verify "$work/BENCH.DAT"
timed "salvage $n records" "$mvutil" salvage "$work/BENCH.DAT" "$work/SALVAGED.SEQ"
cmp "$work/IN.SEQ" "$work/OUT.SEQ" && echo "saved file equals the loaded one"
cmp "$work/IN.SEQ" "$work/SALVAGED.SEQ" && echo "salvaged file equals the loaded one"
ls -l "$work/BENCH.DAT" | awk '{print "keyed file: " $5 " bytes"}'
