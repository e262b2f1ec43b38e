#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number of
# seconds (default 600), starting from the seed corpora under tests/fuzz.
# Findings are left as crash-* files in build-fuzz/findings; keep each as a
# seed once it is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}

cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTREVOLIN_FUZZ=ON -DTREVOLIN_TESTS=OFF -DTREVOLIN_APP=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)"

mkdir -p build-fuzz/findings
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
status=0
for target in fuzz_text fuzz_headers fuzz_regex fuzz_charset fuzz_pages fuzz_server_answer fuzz_site_rules; do
    corpus=build-fuzz/corpus/$target
    mkdir -p "$corpus"
    seeds=(tests/fuzz/$target)
    # The page parsers also start from the test pages.
    [[ $target == fuzz_pages ]] && seeds+=(tests/data)
    echo "== $target for ${seconds}s =="
    if ! build-fuzz/fuzz/$target -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=4096 \
        -timeout=20 -print_final_stats=1 -artifact_prefix=build-fuzz/findings/$target- \
        "$corpus" "${seeds[@]}" 2>build-fuzz/$target.log; then
        status=1
        tail -n 40 build-fuzz/$target.log
    fi
    grep -E '^stat::number_of_executed_units|^Done' build-fuzz/$target.log || true
done
exit $status
