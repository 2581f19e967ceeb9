#!/usr/bin/env bash
# Compares the engine's speed in two builds in one run: the same bench_engine and
# bench_processor cases, the two builds taking turns, REPS rounds (default 5), and prints
# the median ns per stereo frame of each build and their ratio (old / new). Taking turns
# spreads the noise of a shared machine over both builds alike.
#     bench-compare.sh OLD_BUILD_DIR NEW_BUILD_DIR [REPS]
set -euo pipefail
old="$1"
new="$2"
reps="${3:-5}"
engine_cases='BM_EngineDefaultPreset|BM_EngineAllCurvesMoving'
processor_cases='BM_ProcessBlockDefaultPreset/48000/(64|512)|BM_ProcessBlock/48000/(64|512)$'
results=$(mktemp)
trap 'rm -f "$results"' EXIT

run() {
    local build="$1" label="$2"
    {
        "$build/bench/bench_engine" --benchmark_filter="$engine_cases" --benchmark_min_time=0.3
        "$build/bench/bench_processor" --benchmark_filter="$processor_cases" \
            --benchmark_min_time=0.3
    } 2> /dev/null | awk -v label="$label" \
        '/ns_per_frame=/ { match($0, /ns_per_frame=[0-9.]+/);
                           print label, $1, substr($0, RSTART + 13, RLENGTH - 13) }' >> "$results"
}

for ((round = 0; round < reps; ++round)); do
    run "$old" old
    run "$new" new
done

python3 - "$results" <<'PY'
import statistics, sys
times = {}
for line in open(sys.argv[1]):
    label, case, ns = line.split()
    times.setdefault(case, {}).setdefault(label, []).append(float(ns))
print(f"{'case':40} {'old ns/frame':>12} {'new ns/frame':>12} {'ratio':>6}")
for case, by in times.items():
    old, new = statistics.median(by['old']), statistics.median(by['new'])
    print(f"{case:40} {old:12.1f} {new:12.1f} {old / new:6.2f}")
PY
