#!/usr/bin/env bash
# The database server killed (SIGKILL of its postmaster) in the middle of a
# load of normal-mode inserts, on a cluster of this test's own: the writer
# gets a clear status at once (it ends by itself, never hangs), and after the
# server has started again the file opens and holds every insert it
# acknowledged.
#
#   server_kill_test.sh INSERT_CHILD MVUTIL WITH_SERVER_SCRIPT
set -euo pipefail
if [ "${1:-}" != inner ]; then
  if ! ls /usr/lib/postgresql/*/bin/initdb >/dev/null 2>&1; then
    echo "no PostgreSQL server programs here: scripts/test.sh installs them" >&2
    [ -n "${MERVANE_TEST_REQUIRE_SERVER:-}" ] && exit 1
    exit 77  # skipped
  fi
  exec bash "$3" bash "$0" inner "$1" "$2"
fi
child=$2
mvutil=$3
export MERVANE_SERVER="$MERVANE_TEST_SERVER"
export MERVANE_ROOT="$MERVANE_TEST_ROOT"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file="$MERVANE_ROOT/KILL.DAT"
"$mvutil" create "$file" --record-length 64 --page-size 1024 --segment 1:4:0x04 >/dev/null

"$child" "$file" 0 0 0 >"$work/acked" 2>"$work/errors" &
writer=$!
# Some inserts in, then the postmaster goes.
for _ in $(seq 100); do
  [ "$(stat -c %s "$work/acked")" -ge 400 ] && break
  sleep 0.05
done
kill -KILL "$(head -1 "$MERVANE_TEST_CLUSTER/postmaster.pid")"
# The writer must end by itself within a few seconds, with a status.
ended=no
for _ in $(seq 100); do
  if ! kill -0 "$writer" 2>/dev/null; then ended=yes; break; fi
  sleep 0.1
done
if [ "$ended" != yes ]; then
  kill -KILL "$writer"
  echo "FAIL: the writer still waits 10 s after the server was killed" >&2
  exit 1
fi
set +e
wait "$writer"
status=$?
set -e
if [ "$status" -ne 2 ] || ! grep -Eq '^insert [0-9]+: status 2$' "$work/errors"; then
  echo "FAIL: the writer ended with $status: $(cat "$work/errors")" >&2
  exit 1
fi
acked=$(( $(stat -c %s "$work/acked") / 4 ))
if [ "$acked" -lt 100 ]; then
  echo "FAIL: only $acked inserts acknowledged before the kill" >&2
  exit 1
fi

# The server again (its backends may take a moment to go).
started=no
for _ in $(seq 50); do
  if bash "$MERVANE_TEST_START" >/dev/null 2>&1; then started=yes; break; fi
  sleep 0.2
done
[ "$started" = yes ] || { echo "FAIL: the server did not start again" >&2; exit 1; }

if ! "$child" "$file" check <"$work/acked" >"$work/found" 2>"$work/check"; then
  echo "FAIL: after the restart: $(cat "$work/check")" >&2
  exit 1
fi
if [ "$(cat "$work/found")" != "$acked keys found" ]; then
  echo "FAIL: $(cat "$work/found") of $acked" >&2
  exit 1
fi
"$mvutil" verify "$file" >/dev/null
echo "ok: $acked acknowledged inserts kept"
