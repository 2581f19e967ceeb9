# Sourced by the Windows build and test scripts: runs the Windows programs they build in a
# Wine prefix of their own, under a Wine server that is up before the first program starts
# and is shut down when the script exits.
#
# Started on demand, the server and Wine's background services (started by the first
# program) inherit that program's output pipe; CTest and the build then wait for the pipe
# to close, which it does only minutes later when they exit. Starting them here, with
# their output going nowhere, keeps every pipe to the program that owns it.
#
# Source it inside the display the programs will use (xvfb-run included). wineboot starts
# Wine's desktop process, which belongs to the display it finds and lasts until a few
# seconds after the last program of the session ends; a program started in those seconds
# joins it. One started without a display lasts about 5 s, and a program that opens or
# closes a window under it crashes. Without a display, then, this waits for it to end: the
# next program starts a desktop process of its own, in whatever display that program has.
#
# Expects TARVEL_WINEPREFIX, a folder for the prefix.

export WINEPREFIX="$TARVEL_WINEPREFIX"
export WINEARCH=win64
# Wine's notes about unimplemented corners would bury the test output.
export WINEDEBUG=-all
# A fresh prefix would otherwise offer to download Mono and Gecko, which nothing here uses.
export WINEDLLOVERRIDES="mscoree=;mshtml="

wine64_loader=/usr/lib/wine/wine64
mkdir -p "$WINEPREFIX"
wineserver -p > /dev/null 2>&1
trap 'wineserver -k > /dev/null 2>&1 || true' EXIT
WINELOADER="$wine64_loader" "$wine64_loader" wineboot.exe --init > /dev/null 2>&1

# This prefix's desktop process: other prefixes on the machine have desktops of their own.
wine_desktop_running() {
    local pid
    for pid in $(pgrep -f 'explorer\.exe /desktop' || true); do
        if tr '\0' '\n' < "/proc/$pid/environ" 2> /dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
            return 0
        fi
    done
    return 1
}

if [ -z "${DISPLAY:-}" ]; then
    # It ends about 5 s after wineboot returns; 30 s is a bound, not an expected wait.
    for _ in $(seq 150); do
        wine_desktop_running || break
        sleep 0.2
    done
fi
