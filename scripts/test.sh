#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, the build under
# AddressSanitizer and UndefinedBehaviorSanitizer, the fuzz targets (each
# run briefly over its seed corpus), the modules with SSE2 paths built
# without them, and the modules with threads under ThreadSanitizer.
# Every build is made afresh in its own folder under LORVIK_BUILD_ROOT (by
# default a new temporary folder, removed at the end), so that nothing of
# an earlier run is reused.  The tests run beside a throw-away PostgreSQL
# cluster (scripts/with-server.sh), so that the keyed files' server runs are
# made, never skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

# Fresh build folders.
if [ -n "${LORVIK_BUILD_ROOT:-}" ]; then
  root=$LORVIK_BUILD_ROOT
  rm -rf "$root/build" "$root/build-asan" "$root/build-fuzz" "$root/build-nosse2" "$root/build-tsan"
  mkdir -p "$root"
else
  root=$(mktemp -d)
  trap 'rm -rf "$root"' EXIT
fi
ctest_args=(-j "$jobs" --output-on-failure --no-tests=error)

cmake -S . -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$root/build" -j "$jobs"
export MERVANE_TEST_REQUIRE_SERVER=1
bash scripts/with-server.sh ctest --test-dir "$root/build" "${ctest_args[@]}"

cmake -S . -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLORVIK_SANITIZE=ON -DLORVIK_BENCH=OFF
cmake --build "$root/build-asan" -j "$jobs"
bash scripts/with-server.sh ctest --test-dir "$root/build-asan" "${ctest_args[@]}"

CC=clang-14 CXX=clang++-14 cmake -S . -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLORVIK_FUZZ=ON -DLORVIK_TESTS=OFF -DLORVIK_BENCH=OFF
cmake --build "$root/build-fuzz" -j "$jobs"
bash scripts/fuzz-smoke.sh "$root/build-fuzz"

# The portable paths of KEYCOMP's compiler and lister and of the compiled
# form: the compiler's SSE2 macro taken away, their modules' tests run.
cmake -S . -B "$root/build-nosse2" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLORVIK_BENCH=OFF \
  -DCMAKE_CXX_FLAGS=-U__SSE2__
cmake --build "$root/build-nosse2" -j "$jobs" --target cmdfile_tests keycomp_tests keycomp
ctest --test-dir "$root/build-nosse2" "${ctest_args[@]}" -L '^(cmdfile_tests|keycomp_tests)$'

# The modules with threads under ThreadSanitizer: KEYCOMP's read-ahead
# (cmdfile, keycomp) and the engine's flusher (mervane, and mvutil on it).
cmake -S . -B "$root/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLORVIK_BENCH=OFF \
  -DLORVIK_SANITIZE_THREAD=ON
cmake --build "$root/build-tsan" -j "$jobs" \
  --target cmdfile_tests keycomp_tests keycomp mervane_tests mvutil_engine_tests
# Left out: the tests that fork a process with threads and read in the child
# (ReadOnlyAccess) or stop a program with a signal (SaveFaults), which
# ThreadSanitizer does not support; they run in the other builds.
# The engine's server runs are made in the builds above.
TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" MERVANE_TEST_REQUIRE_SERVER= \
  ctest --test-dir "$root/build-tsan" "${ctest_args[@]}" \
  -L '^(cmdfile_tests|keycomp_tests|mervane_tests|mvutil_engine_tests)$' \
  -E '^(ReadOnlyAccess|SaveFaults)\.'
