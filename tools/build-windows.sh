#!/usr/bin/env bash
# Cross-builds Tarvel for 64-bit Windows with MinGW-w64 into ./build-windows: the VST3, the
# LV2, the standalone app, the tools and the test suites. With --test, runs the suites
# under Wine afterwards, twice in a row.
#
#     JUCE_DIR=/path/to/juce-mingw tools/build-windows.sh [--test]
#
# JUCE_DIR is an upstream JUCE 7.0.5 installed with cmake/mingw-w64-x86_64.cmake (its
# install prefix, or the lib/cmake/JUCE-7.0.5 folder inside it); docs/WINDOWS.md says how.
# Debian's JUCE cannot build for Windows: it leaves out JUCE's own codec and image
# libraries. The build runs Windows programs (JUCE's LV2 helper, the suites' test lists),
# so it needs Wine as well as mingw-w64 and /usr/src/googletest.
set -euo pipefail
cd "$(dirname "$0")/.."

run_tests=0
case "${1:-}" in
    --test) run_tests=1 ;;
    "") ;;
    *)
        echo "usage: JUCE_DIR=... $0 [--test]" >&2
        exit 2
        ;;
esac

if [ -z "${JUCE_DIR:-}" ]; then
    echo "JUCE_DIR is not set: point it at an upstream JUCE 7.0.5 built for MinGW-w64" >&2
    exit 2
fi
if [ -f "$JUCE_DIR/JUCEConfig.cmake" ]; then
    juce_config="$JUCE_DIR"
elif [ -f "$JUCE_DIR/lib/cmake/JUCE-7.0.5/JUCEConfig.cmake" ]; then
    juce_config="$JUCE_DIR/lib/cmake/JUCE-7.0.5"
else
    echo "no JUCE 7.0.5 install in $JUCE_DIR (no JUCEConfig.cmake)" >&2
    exit 2
fi

# The window tests need a display for Wine's X11 driver, and Wine's session has to start
# inside it (tools/wine-session.sh says why): without one, the whole script runs again
# under xvfb-run. Without xvfb-run either, the suites run without their window tests.
if [ "$run_tests" = 1 ] && [ -z "${DISPLAY:-}" ] && command -v xvfb-run > /dev/null; then
    exec xvfb-run -a -s "-screen 0 1920x1200x24" "$PWD/tools/build-windows.sh" "$@"
fi

build="${TARVEL_WINDOWS_BUILD:-build-windows}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
    -DJUCE_DIR="$juce_config" \
    -DTARVEL_GTEST_SOURCE_DIR=/usr/src/googletest \
    -DTARVEL_BUILD_BENCHMARKS=OFF

TARVEL_WINEPREFIX="$PWD/$build/wineprefix"
source tools/wine-session.sh

cmake --build "$build" --parallel "${TARVEL_JOBS:-2}"
echo "Windows build: $build/plugin/Tarvel_artefacts/Release"

if [ "$run_tests" = 1 ]; then
    # A program under Wine now and then ends at once, with no output: it gets a second
    # start (tools/run-windows-tests.sh says more).
    run_ctest=(ctest --test-dir "$build" --output-on-failure --parallel "${TARVEL_JOBS:-2}"
        --repeat until-pass:2)
    # The tests that open windows: under Wine without a display no window can be made.
    if [ -z "${DISPLAY:-}" ]; then
        echo "No display and no xvfb-run: the window tests are left out (install xvfb and xauth to run them)"
        run_ctest+=(--exclude-regex '^EditorWindow\.|\.EditorOpensPaintsAndClosesRepeatedly/')
    fi
    # Twice in a row: the second run has CTest's timings from the first and starts the
    # slowest tests, the window tests, first, right after the Wine session has started.
    for run in 1 2; do
        echo "Windows suites, run $run of 2"
        "${run_ctest[@]}"
    done
fi
