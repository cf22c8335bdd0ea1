#!/usr/bin/env bash
# Installs what is missing, builds, and runs the demo of every program on the
# sample installation under examples/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for demo in examples/*/demo.sh; do
  [ -f "$demo" ] || continue
  echo "=== $(dirname "$demo" | xargs basename) ==="
  bash "$demo" "$PWD/build" "$work/$(dirname "$demo" | xargs basename)"
  echo
done
