#!/usr/bin/env bash
# Installs what is missing, builds, and runs the demo of every program on the
# sample installation under examples/.  The build goes to build/, or to
# LORVIK_BUILD_DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${LORVIK_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)"
build=$(cd "$build" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for demo in examples/*/demo.sh; do
  [ -f "$demo" ] || continue
  echo "=== $(dirname "$demo" | xargs basename) ==="
  bash "$demo" "$build" "$work/$(dirname "$demo" | xargs basename)"
  echo
done
