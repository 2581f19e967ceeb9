#!/usr/bin/env bash
# Second command of the Quick start: builds and runs the whole test suite, then builds the
# threading stress test with ThreadSanitizer and runs it for a few seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/build.sh
# Window tests need an X server: a virtual one, with Mesa's software OpenGL. Mesa keeps its
# shader cache out of the home folder.
export MESA_SHADER_CACHE_DIR="${MESA_SHADER_CACHE_DIR:-$PWD/build/mesa-shader-cache}"
xvfb-run -a -s "-screen 0 1920x1200x24" \
    ctest --test-dir build --output-on-failure --parallel "${TARVEL_JOBS:-2}"

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEL_SANITIZE=thread \
    -DTARVEL_BUILD_BENCHMARKS=OFF -DTARVEL_BUILD_HOSTED_TESTS=OFF > /dev/null
cmake --build build-tsan --parallel "${TARVEL_JOBS:-2}" --target test_thread_stress
# Without address-space randomisation: some kernels place mappings where TSan cannot work.
TARVEL_STRESS_MS=4000 TSAN_OPTIONS="halt_on_error=1" \
    setarch "$(uname -m)" -R ./build-tsan/tests/test_thread_stress
echo "ThreadSanitizer: stress test clean"
