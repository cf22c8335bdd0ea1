#!/usr/bin/env bash
# Installs what is missing, builds, and runs the demo of every program on the
# sample installation under examples/.  The build goes to build/, or to
# LORVIK_BUILD_DIR.
#
#   scripts/demo.sh            keyed files as SQLite files on this machine
#   scripts/demo.sh --server   keyed files on a database server: a throw-away
#                              PostgreSQL cluster (scripts/with-server.sh) and
#                              the record manager's settings MERVANE_SERVER and
#                              MERVANE_ROOT, as a shared installation has them
set -euo pipefail
cd "$(dirname "$0")/.."
server=no
case "${1:-}" in
  "") ;;
  --server) server=yes ;;
  *) echo "usage: $0 [--server]" >&2; exit 2 ;;
esac
build=${LORVIK_BUILD_DIR:-build}
if [ "${MERVANE_DEMO_INNER:-}" != yes ]; then
  bash scripts/install-deps.sh
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$build" -j "$(nproc)"
  if [ "$server" = yes ]; then
    export MERVANE_DEMO_INNER=yes LORVIK_BUILD_DIR="$build"
    exec bash scripts/with-server.sh bash "$0" --server
  fi
fi
build=$(cd "$build" && pwd)
demos=(examples/*/demo.sh)
if [ "$server" = yes ]; then
  export MERVANE_SERVER="$MERVANE_TEST_SERVER"
  export MERVANE_ROOT="$MERVANE_TEST_ROOT"
  work=$(mktemp -d "$MERVANE_ROOT/demo.XXXXXX")
  echo "Keyed files under $MERVANE_ROOT are on the server (MERVANE_SERVER: a local socket)."
  # The demos that make their own keyed files; the others start from sample
  # installations built as SQLite files on this machine.
  demos=(examples/keycomp/demo.sh examples/msgbank/demo.sh)
else
  work=$(mktemp -d)
fi
trap 'rm -rf "$work"' EXIT
for demo in "${demos[@]}"; do
  [ -f "$demo" ] || continue
  echo "=== $(dirname "$demo" | xargs basename) ==="
  bash "$demo" "$build" "$work/$(dirname "$demo" | xargs basename)"
  echo
done
