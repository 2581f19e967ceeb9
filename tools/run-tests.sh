#!/usr/bin/env bash
# Second command of the Quick start: builds and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/build.sh
ctest --test-dir build --output-on-failure --parallel "${TARVEL_JOBS:-2}"
