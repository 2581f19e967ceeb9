# Sourced by the Windows build and test scripts: runs the Windows programs they build in a
# Wine prefix of their own, under a Wine server that is up before the first program starts
# and is shut down when the script exits.
#
# Started on demand, the server and Wine's background services (started by the first
# program) inherit that program's output pipe; CTest and the build then wait for the pipe
# to close, which it does only minutes later when they exit. Starting them here, with
# their output going nowhere, keeps every pipe to the program that owns it.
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
WINELOADER="$wine64_loader" "$wine64_loader" wineboot.exe --init > /dev/null 2>&1
trap 'wineserver -k > /dev/null 2>&1 || true' EXIT
