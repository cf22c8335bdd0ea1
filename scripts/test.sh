#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, the build under
# AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz targets (each
# run briefly over its seed corpus).  The tests run beside a throw-away
# PostgreSQL cluster (scripts/with-server.sh), so that the keyed files' server
# runs are made, never skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
export MERVANE_TEST_REQUIRE_SERVER=1
bash scripts/with-server.sh ctest --test-dir build -j "$jobs" --output-on-failure

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLORVIK_SANITIZE=ON -DLORVIK_BENCH=OFF
cmake --build build-asan -j "$jobs"
bash scripts/with-server.sh ctest --test-dir build-asan -j "$jobs" --output-on-failure

CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLORVIK_FUZZ=ON -DLORVIK_TESTS=OFF -DLORVIK_BENCH=OFF
cmake --build build-fuzz -j "$jobs"
bash scripts/fuzz-smoke.sh build-fuzz
