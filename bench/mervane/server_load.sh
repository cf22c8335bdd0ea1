#!/bin/sh
# mvutil load of N records (default 1,000,000) of 100 bytes with a unique
# 4-byte binary key into a keyed file on the database server, beside psql's
# \copy of the same record and key rows into the same tables (under a file
# id of their own), on the same server in the same run.  The loaded file is
# saved again and compared with what was loaded.  Run beside a server:
#   scripts/with-server.sh bench/mervane/server_load.sh [BUILD_DIR] [N]
set -eu
build=${1:-build}
n=${2:-1000000}
mvutil="$build/bin/mvutil"
: "${MERVANE_TEST_SERVER:?run beside a server: scripts/with-server.sh $0}"
: "${MERVANE_TEST_ROOT:?run beside a server: scripts/with-server.sh $0}"
export MERVANE_SERVER="$MERVANE_TEST_SERVER" MERVANE_ROOT="$MERVANE_TEST_ROOT"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The sequential file, and the rows \copy takes: a record row and a key row
# a record (the key's stored form: the number, most significant byte first).
python3 - "$n" "$work/IN.SEQ" "$work/records.txt" "$work/keys.txt" <<'PY'
import struct, sys
n, seq, records, keys = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
with open(seq, "wb") as s, open(records, "w") as r, open(keys, "w") as k:
    for i in range(n):
        body = struct.pack("<I", i) + bytes((ord("a") + (i + j) % 26) for j in range(4, 100))
        s.write(b"100," + body + b"\r\n")
        r.write("0\t%d\t\\\\x%s\n" % (i + 1, body.hex()))
        k.write("0\t0\t\\\\x%s\t%d\n" % (struct.pack(">I", i).hex(), i + 1))
PY

timed() {
  label=$1
  shift
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  printf "%s: %s s\n" "$label" "$(echo "$end - $start" | bc)"
}

"$mvutil" create "$MERVANE_ROOT/BENCH.DAT" --record-length 100 --segment 1:4:0x04 --replace
timed "mvutil load of $n records" "$mvutil" load "$MERVANE_ROOT/BENCH.DAT" "$work/IN.SEQ"
"$mvutil" save "$MERVANE_ROOT/BENCH.DAT" "$work/OUT.SEQ" >/dev/null
cmp "$work/IN.SEQ" "$work/OUT.SEQ" && echo "saved file equals the loaded one"

# The reference: a file of its own (for its id), its rows copied in.
"$mvutil" create "$MERVANE_ROOT/COPY.DAT" --record-length 100 --segment 1:4:0x04 --replace
id=$(psql "$MERVANE_SERVER" -XAtqc "SELECT id FROM mervane.keyed_file WHERE path = 'COPY.DAT'")
sed -i "s/^0\t/$id\t/" "$work/records.txt" "$work/keys.txt"
timed "psql \\copy of the same rows" psql "$MERVANE_SERVER" -Xq -v ON_ERROR_STOP=1 \
  -c "\\copy mervane.record(file_id, address, data) FROM '$work/records.txt'" \
  -c "\\copy mervane.key(file_id, key_number, value, address) FROM '$work/keys.txt'"
