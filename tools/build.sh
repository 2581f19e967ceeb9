#!/usr/bin/env bash
# Configures and builds Tarvel in Release into ./build, two compile jobs at a time.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build --parallel "${TARVEL_JOBS:-2}"
