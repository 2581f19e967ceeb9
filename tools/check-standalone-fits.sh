#!/usr/bin/env bash
# Starts the standalone app on a small virtual display (1280 x 800) as a user comes back to
# it after choosing 200 % on a large screen, with the window last left partly off the
# screen, and checks that the whole window opens on the display (JUCE's app draws its own
# title bar, with the Options button, inside the window; the display runs no window
# manager to add another).
#     check-standalone-fits.sh APP
set -euo pipefail
app="$1"
# Run where the suite has a display, on a display of its own.
if [ -z "${DISPLAY:-}" ]; then
    echo "no display"
    exit 77
fi
if ! command -v xvfb-run > /dev/null || ! command -v xdotool > /dev/null; then
    echo "needs xvfb-run and xdotool"
    exit 77
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.config" "$home/data/Tarvel"
printf 'window.scale=200\n' > "$home/data/Tarvel/Settings.txt"
# Where JUCE's standalone keeps its window position.
cat > "$home/.config/Tarvel.settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="windowX" val="-54"/>
  <VALUE name="windowY" val="-102"/>
</PROPERTIES>
XML

export HOME="$home" XDG_DATA_HOME="$home/data" APP="$app"
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    "$APP" > "$HOME/app.log" 2>&1 &
    pid=$!
    geometry=""
    for _ in $(seq 1 40); do
        sleep 0.25
        geometry=$(xdotool search --onlyvisible --name "^Tarvel$" getwindowgeometry --shell 2> /dev/null || true)
        [ -n "$geometry" ] && break
    done
    sleep 1 # the window settles at its size
    geometry=$(xdotool search --onlyvisible --name "^Tarvel$" getwindowgeometry --shell 2> /dev/null | head -5)
    kill "$pid" 2> /dev/null || true
    wait "$pid" 2> /dev/null || true
    if [ -z "$geometry" ]; then
        echo "no window appeared"; cat "$HOME/app.log"; exit 1
    fi
    eval "$geometry"
    echo "window at $X,$Y, $WIDTH x $HEIGHT on a 1280 x 800 display"
    if [ "$X" -lt 0 ] || [ "$Y" -lt 0 ] || [ $((X + WIDTH)) -gt 1280 ] || [ $((Y + HEIGHT)) -gt 800 ]; then
        echo "the window does not lie whole on the display"; exit 1
    fi
'
