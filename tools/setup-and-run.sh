#!/usr/bin/env bash
# First command of the Quick start: installs the dependencies, builds everything in
# Release and runs the main job, the engine's benchmark summary.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
bash tools/build.sh
./build/bench/bench_engine --benchmark_min_time=0.2
