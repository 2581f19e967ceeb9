#!/usr/bin/env bash
# The engine, the saved state and the plug-in's plain logic cross-built for 64-bit Windows
# with MinGW-w64, with their GoogleTest suites, and run under Wine through CTest. Needs no JUCE: only
# Debian's mingw-w64, wine, wine64 and googletest (the sources in /usr/src/googletest).
set -euo pipefail
cd "$(dirname "$0")/.."

build="${TARVEL_WINDOWS_TEST_BUILD:-build-windows-engine}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
    -DTARVEL_ENGINE_ONLY=ON \
    -DTARVEL_GTEST_SOURCE_DIR=/usr/src/googletest > /dev/null

# The build already runs Windows programs: each suite lists its tests for CTest.
TARVEL_WINEPREFIX="$PWD/$build/wineprefix"
source tools/wine-session.sh

cmake --build "$build" --parallel "${TARVEL_JOBS:-2}"
# Now and then a program under Wine ends at once, with no output, before its first test;
# a second start runs it. A test that really fails fails again and is reported.
ctest --test-dir "$build" --output-on-failure --parallel "${TARVEL_JOBS:-2}" --repeat until-pass:2
echo "Windows engine suites: passed under Wine"
