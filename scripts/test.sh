#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; then runs the fuzz
# targets briefly, the concurrency tests under ThreadSanitizer, and every test
# once more built with AddressSanitizer and UndefinedBehaviorSanitizer; last,
# builds the Debian package and checks it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)

configure_and_build() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
}

echo "== Build and test (the benchmarks are built, not run) =="
configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTREVOLIN_BENCH=ON
(cd build && ctest --output-on-failure -j "$jobs")

echo "== Fuzz targets, briefly =="
scripts/fuzz.sh "${TREVOLIN_FUZZ_SECONDS:-15}"

echo "== Concurrency tests under ThreadSanitizer =="
configure_and_build build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTREVOLIN_TSAN=ON
TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/tsan.supp" \
    bash -c 'cd build-tsan && ctest --output-on-failure -j "$0" -L concurrency' "$jobs"

echo "== Build and test with AddressSanitizer + UndefinedBehaviorSanitizer =="
configure_and_build build-asan -DCMAKE_BUILD_TYPE=Debug -DTREVOLIN_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
    bash -c 'cd build-asan && ctest --output-on-failure -j "$0"' "$jobs"

echo "== Debian package =="
scripts/package.sh
