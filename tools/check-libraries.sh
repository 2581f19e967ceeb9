#!/usr/bin/env bash
# Fails if a binary loads any of the given shared libraries, as its own dependency or
# through another one: a plug-in that needs libGL, say, does not load at all on a machine
# without it, so the code opens such libraries itself at run time and copes when they are
# missing.
#     check-libraries.sh BINARY LIBRARY...      (LIBRARY without its version: libGL.so)
set -euo pipefail
binary="$1"
shift
# ldd lists the whole tree of dependencies, a soname first on each line.
loaded=$(ldd "$binary" | awk '{print $1}')
found=$(for library in "$@"; do
    awk -v lib="$library" '$1 == lib || index($1, lib ".") == 1' <<< "$loaded"
done)
if [ -n "$found" ]; then
    echo "$binary loads: $(echo $found)"
    echo "  its own dependencies: $(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')"
    exit 1
fi
echo "$binary loads none of: $*"
