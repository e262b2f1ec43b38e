#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; then builds once more
# with AddressSanitizer and UndefinedBehaviorSanitizer and runs them again.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)

build_and_test() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
    (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600)
}

echo "== Build and test =="
build_and_test build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTREVOLIN_BENCH=ON

echo "== Build and test with AddressSanitizer + UndefinedBehaviorSanitizer =="
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
build_and_test build-asan -DCMAKE_BUILD_TYPE=Debug -DTREVOLIN_SANITIZE=ON
