#!/usr/bin/env bash
# Checks what an LV2 bundle's description says about its maker: a name and a homepage, and
# an e-mail only as a full mailto: URI. Hosts read anything else in foaf:mbox, the empty
# <> included, as a file path.
#     check-lv2-metadata.sh BUNDLE
set -euo pipefail
bundle="$1"
description="$bundle/dsp.ttl"
status=0
grep -q 'foaf:name "' "$description" || { echo "$description names no maker"; status=1; }
grep -q 'foaf:homepage <https\?://' "$description" || { echo "$description has no homepage"; status=1; }
while read -r mbox; do
    if ! grep -qE '^foaf:mbox <mailto:[^<>@ ]+@[^<>@ ]+>' <<< "$mbox"; then
        echo "$description: not a mailto: address: $mbox"
        status=1
    fi
done < <(grep -ho 'foaf:mbox <[^>]*>' "$bundle"/*.ttl || true)
if [ "$status" = 0 ]; then
    echo "$description: maker named; e-mail: $(grep -ho 'foaf:mbox <[^>]*>' "$bundle"/*.ttl || echo none)"
fi
exit "$status"
