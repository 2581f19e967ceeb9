#!/usr/bin/env bash
# Lists the dynamic symbols a plug-in binary defines and fails unless they are exactly the
# entry points its format needs: anything else could bind to another Tarvel build loaded
# into the same host process.
#     check-exports.sh BINARY ENTRY_POINT...
set -euo pipefail
binary="$1"
shift
expected=$(printf '%s\n' "$@" | sort)
actual=$(nm -D --defined-only --format=posix "$binary" | awk '{print $1}' | sort)
if [ "$actual" != "$expected" ]; then
    echo "$binary exports:"
    diff <(echo "$expected") <(echo "$actual") | sed -n 's/^> /  unexpected: /p; s/^< /  missing: /p'
    exit 1
fi
echo "$binary exports only: $(echo $expected)"
