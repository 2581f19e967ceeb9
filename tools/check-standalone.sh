#!/usr/bin/env bash
# Starts the standalone app on the current X display, lets it run for a few seconds, takes
# a screenshot of the screen (ImageMagick's import sees what an OpenGL context drew), and
# checks that it is still running before closing it.
#     check-standalone.sh APP SCREENSHOT.png
set -euo pipefail
app="$1"
shot="$2"
if [ -z "${DISPLAY:-}" ]; then
    echo "no display"
    exit 77
fi
# The app keeps its window size, tempo and play state in the user's settings: a check
# must neither read nor change the developer's.
settings=$(mktemp -d)
trap 'rm -rf "$settings"' EXIT
XDG_DATA_HOME="$settings" "$app" > /tmp/tarvel-standalone.log 2>&1 &
pid=$!
sleep 4
if ! kill -0 "$pid" 2> /dev/null; then
    echo "the standalone app exited early:"
    cat /tmp/tarvel-standalone.log
    exit 1
fi
if command -v import > /dev/null; then
    import -window root "$shot" || true
fi
kill "$pid"
wait "$pid" 2> /dev/null || true
echo "standalone app ran and closed"
