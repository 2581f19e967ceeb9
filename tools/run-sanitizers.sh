#!/usr/bin/env bash
# CI's second stage: the whole unit suite under AddressSanitizer and
# UndefinedBehaviorSanitizer (clang), then each libFuzzer target for a bounded time.
# FUZZ_SECONDS sets the time per target (default 90).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${TARVEL_JOBS:-2}"
fuzz_seconds="${FUZZ_SECONDS:-90}"

CC=clang CXX=clang++ cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARVEL_SANITIZE=address,undefined -DTARVEL_FUZZ=ON \
    -DTARVEL_BUILD_HOSTED_TESTS=OFF -DTARVEL_BUILD_BENCHMARKS=OFF > /dev/null
cmake --build build-asan --parallel "$jobs"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Without a display: the window tests, which would mostly measure the X and Mesa
# libraries' own allocations, are skipped here and run in the main suite.
TARVEL_SOAK_SECONDS=60 env -u DISPLAY \
    ctest --test-dir build-asan --output-on-failure --parallel "$jobs"

# Fuzzing works on copies of the committed seeds, so a run never changes the tree.
for target in state host_ops; do
    work=$(mktemp -d)
    cp tests/fuzz/corpus/"$target"/* "$work"/
    ./build-asan/tests/fuzz/fuzz_"$target" -max_total_time="$fuzz_seconds" \
        -print_final_stats=1 -rss_limit_mb=4096 "$work" 2>&1 | tail -n 20
    rm -rf "$work"
done
echo "sanitizers and fuzzers: clean"
