#!/usr/bin/env bash
# Checks what an LV2 bundle's description says about its maker: a name and a homepage, and
# an e-mail only as a full mailto: URI. Hosts read anything else in foaf:mbox, the empty
# <> included, as a file path.
# And its ports: exactly the stereo pair in and out that projects are wired to (a new audio
# port would be wired by hosts as a plain input), and an event input for the host's tempo and
# position that takes no MIDI; no MIDI out.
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

# One line per port: the port list's blocks, from "lv2:port [" to its closing "] .".
ports="$(awk '/lv2:port \[/ { inside = 1; next }
              inside && /^[[:space:]]*\] \.[[:space:]]*$/ { print block; exit }
              inside { if ($0 ~ /^[[:space:]]*\] , \[[[:space:]]*$/) { print block; block = "" }
                       else { block = block " " $0 } }' "$description")"
[ -n "$ports" ] || { echo "$description: no lv2:port list found"; status=1; }
audio="$(grep 'lv2:AudioPort' <<< "$ports" |
    sed -E 's/.*lv2:(Input|Output)Port.*lv2:symbol "([^"]*)".*/\1 \2/' | tr '\n' ' ' || true)"
expected_audio="Input audio_in_1 Input audio_in_2 Output audio_out_1 Output audio_out_2 "
if [ "$audio" != "$expected_audio" ]; then
    echo "$description: audio ports are \"$audio\", expected \"$expected_audio\""
    status=1
fi
events_in="$(grep 'lv2:InputPort , atom:AtomPort' <<< "$ports" || true)"
# No MIDI on the event input: Ardour fills an input that takes MIDI only from a MIDI stream,
# the host's tempo and position included, so on an audio track the loop would lose the song.
if [ "$(grep -c . <<< "$events_in")" != 1 ] || grep -q 'midi:MidiEvent' <<< "$events_in" ||
    ! grep -q 'time:Position' <<< "$events_in"; then
    echo "$description: expected one event input taking time:Position and no MIDI, found: $events_in"
    status=1
fi
if grep 'lv2:OutputPort , atom:AtomPort' <<< "$ports" | grep -q 'midi:MidiEvent'; then
    echo "$description: an event output offers MIDI, which Tarvel never sends"
    status=1
fi

if [ "$status" = 0 ]; then
    echo "$description: maker named; e-mail: $(grep -ho 'foaf:mbox <[^>]*>' "$bundle"/*.ttl || echo none)"
    echo "$description: audio ports: $audio; MIDI in on the event input"
fi
exit "$status"
