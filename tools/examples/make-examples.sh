#!/usr/bin/env bash
# Makes the sound examples of docs/MANUAL.md ("Sound examples") in docs/examples/.
#
#     tools/examples/make-examples.sh [TARVEL_RENDER]
#
# TARVEL_RENDER is the renderer to use: the argument, else $TARVEL_RENDER, else
# build/tools/render/tarvel-render. Runs from any folder.
#
# make_signals.py (beside this script) synthesises three inputs at 120 bpm, 44.1 kHz stereo,
# two bars each: a drum loop, a pad and a sub bass. The drums and the pad are rendered dry
# (the neutral "Default preset") and through a few factory presets, encoded to Ogg Vorbis,
# and pictured as a spectrogram of the dry sound above the processed one. Then come pairs
# of clips that differ in one setting of the whole sound (the lane switches, the phase
# offset, the loop mode): the first of a pair is pictured under its dry input, the second
# under the first. docs/examples/ holds only what this script makes: its .ogg and .png
# files are replaced as a set once every clip has been made.
#
# Needs python3, sox, oggenc (vorbis-tools) and ImageMagick; tools/install-deps.sh installs
# them.
set -euo pipefail
export LC_ALL=C

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
render="${1:-${TARVEL_RENDER:-$root/build/tools/render/tarvel-render}}"
out="$root/docs/examples"

die() { echo "make-examples.sh: $*" >&2; exit 1; }

[ $# -le 1 ] || die "usage: make-examples.sh [TARVEL_RENDER]"
[ -x "$render" ] || die "no renderer at $render (build it, or pass its path)"
for tool in python3 sox oggenc convert; do
    command -v "$tool" >/dev/null || die "$tool is missing (tools/install-deps.sh installs it)"
done

# input|preset: an empty preset is the dry clip, which comes first for its input (the
# pictures put it above the others). Clip names are the input and the preset's name in lower
# case with dashes, e.g. pad-sidechain-pump.
examples=(
    "pad|"
    "pad|Trance Gate 16ths"
    "pad|Sidechain Pump"
    "pad|Wobble 8ths"
    "pad|Slow Lowpass Sweep"
    "pad|2-Bar Build-Up"
    "drums|"
    "drums|Tape Stop"
    "drums|Rewind Stutter 16ths"
    "drums|Dotted 8th Echo"
    "drums|Snare Echo Throws"
    "drums|Glitch Fill Bar 4"
    "bass|"
)

# clip|input|clip pictured above it: the pairs of the whole sound's settings, each clip
# rendered with its options_of.
pairs=(
    "bass-pump|bass|bass-dry"
    "bass-pump-lowcut-highcut-off|bass|bass-pump"
    "drums-gate-8ths|drums|drums-dry"
    "drums-gate-8ths-phase-half|drums|drums-gate-8ths"
    "drums-tape-stop-from-beat-3-song|drums|drums-dry"
    "drums-tape-stop-from-beat-3-restart|drums|drums-tape-stop-from-beat-3-song"
    "pad-pumped-by-offbeat-kicks|pad|pad-dry"
    "pad-plucked-by-played-notes|pad|pad-dry"
)

# Sets `options` to a pair clip's renderer options and `title` to its picture's title.
# The bass ducks on every beat to silence and swells back; with the filters off its sub
# keeps the 3.7 to 5.3 dB that the neutral low-cut at 40 Hz takes off its fundamentals
# (55, 44 and 49 Hz). The gate passes the first 8th of every beat; half a loop later it
# passes the second. The tape stop's song starts at 1 s, on beat 3 of a bar: Song keeps the
# stop on the song's beat 4, which falls on the drum loop's beat 2, while Restart counts its
# bar from where playback starts, the loop's own downbeat. The pad's triggered clips duck
# (or fall) from each kick on the sidechain or each played note, off the song's grid, and
# hold between them.
options_of() {
    local pump=(--curve Volume=Pump --param "Envelope length=0")
    local gate=(--curve Volume=Square --param "Envelope length=0")
    local tape_stop=(--preset "Tape Stop" --transport "$work/from-beat-3.transport")
    case "$1" in
    bass-pump)
        options=("${pump[@]}")
        title="Sub bass, Volume pumping every beat, every lane on" ;;
    bass-pump-lowcut-highcut-off)
        options=("${pump[@]}" --param "Lowcut on=0" --param "Highcut on=0")
        title="Sub bass, the same pump with Lowcut and Highcut off" ;;
    drums-gate-8ths)
        options=("${gate[@]}")
        title="Drum loop, Volume gate in 8ths, phase 0 %" ;;
    drums-gate-8ths-phase-half)
        options=("${gate[@]}" --param "Phase offset=0.5")
        title="Drum loop, the same gate at phase 50 %" ;;
    drums-tape-stop-from-beat-3-song)
        options=("${tape_stop[@]}")
        title="Drum loop from beat 3 through \"Tape Stop\", Loop mode Song" ;;
    drums-tape-stop-from-beat-3-restart)
        options=("${tape_stop[@]}" --param "Loop mode=0.5")
        title="Drum loop from beat 3 through \"Tape Stop\", Loop mode Restart" ;;
    pad-pumped-by-offbeat-kicks)
        options=(--preset "Sidechain Pump" --param Trigger=Audio --param "Trigger source=Sidechain"
                 --param "One shot=on" --sidechain "$work/kicks.wav")
        title="Pad, \"Sidechain Pump\" restarted by a syncopated kick on the sidechain, one shot" ;;
    pad-plucked-by-played-notes)
        options=(--curve Volume=ExpFall --param "Envelope length=0" --param Trigger=MIDI
                 --param "One shot=on" --midi "$work/notes.mid")
        title="Pad, Volume falling from each played note (MIDI), one shot" ;;
    esac
}

# Per input: seconds rendered after the 4 s of input (room for echoes), and the sample rate
# the spectrogram is drawn at (its top is half of it: the pad has little above 6 kHz).
# The bass is drawn up to 500 Hz only, so that its notes stand apart from one another.
tail_of() { case "$1" in pad) echo 1 ;; drums) echo 1.5 ;; bass) echo 0.5 ;; esac; }
picture_rate_of() { case "$1" in pad) echo 12k ;; drums) echo 24k ;; bass) echo 1k ;; esac; }
title_of() { case "$1" in pad) echo Pad ;; drums) echo "Drum loop" ;; bass) echo "Sub bass" ;; esac; }

slug() { tr '[:upper:]' '[:lower:]' <<<"$1" | sed -e 's/[^a-z0-9]\{1,\}/-/g' -e 's/^-//' -e 's/-$//'; }

# spectrogram WAV TITLE RATE PNG: one panel, about 780 x 200 pixels.
spectrogram() {
    sox -V1 "$1" -n remix - rate "$3" \
        spectrogram -x 640 -Y 200 -z 80 -t "$2" -c " " -o "$4"
}

# Peak of a float WAV in dBFS; fails when a sample reaches full scale, which the Ogg file
# could not hold.
peak_db() {
    sox "$1" -n stat 2>&1 | awk -v f="$1" '
        /^Maximum amplitude/ { hi = $3 }
        /^Minimum amplitude/ { lo = -$3 }
        END {
            p = hi > lo ? hi : lo
            if (p >= 1) { printf "%s clips (peak %.3f)\n", f, p > "/dev/stderr"; exit 1 }
            printf "%.1f", (p > 0 ? 20 * log(p) / log(10) : -999)
        }'
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/out"

python3 "$here/make_signals.py" "$work"

# A Song-mode song whose playback starts at 1 s: beat 3 of a bar at 120 bpm.
printf '0 locate 1\n0 play\n' >"$work/from-beat-3.transport"

# make_clip CLIP INPUT TITLE ABOVE [OPTION...]: renders INPUT with the options, encodes it
# and pictures it under the picture of the clip ABOVE (none when empty).
serial=0
make_clip() {
    local clip="$1" input="$2" title="$3" above="$4"
    shift 4
    local wav="$work/$clip.wav" peak
    "$render" -i "$work/$input.wav" -o "$wav" --tempo 120 --tail "$(tail_of "$input")" \
        --float "$@" >/dev/null
    peak="$(peak_db "$wav")"

    serial=$((serial + 1))
    # oggenc notes the renderer's JUNK chunk on stderr: show its messages only on failure.
    oggenc -Q -q 4 --serial "$serial" -t "$title" -a "Tarvel sound examples" \
        -o "$work/out/$clip.ogg" "$wav" 2>"$work/oggenc.log" || { cat "$work/oggenc.log" >&2; exit 1; }

    spectrogram "$wav" "$title" "$(picture_rate_of "$input")" "$work/$clip.png"
    if [ -n "$above" ]; then
        convert "$work/$above.png" "$work/$clip.png" -append -strip \
            -colors 128 "PNG8:$work/out/$clip.png"
    else
        convert "$work/$clip.png" -strip -colors 128 "PNG8:$work/out/$clip.png"
    fi
    printf '%-40s peak %6s dBFS\n' "$clip" "$peak"
}

for example in "${examples[@]}"; do
    input="${example%%|*}"
    preset="${example#*|}"
    if [ -n "$preset" ]; then
        make_clip "$input-$(slug "$preset")" "$input" "$(title_of "$input") through \"$preset\"" \
            "$input-dry" --preset "$preset"
    else
        make_clip "$input-dry" "$input" "$(title_of "$input"), dry" ""
    fi
done

for pair in "${pairs[@]}"; do
    IFS='|' read -r clip input above <<<"$pair"
    options_of "$clip"
    make_clip "$clip" "$input" "$title" "$above" "${options[@]}"
done

mkdir -p "$out"
rm -f "$out"/*.ogg "$out"/*.png
mv "$work/out"/* "$out/"

echo "wrote to ${out#"$root"/}/:"
total=0
for file in "$out"/*.ogg "$out"/*.png; do
    size="$(wc -c <"$file")"
    total=$((total + size))
    printf '  %-44s %7d bytes\n' "${file##*/}" "$size"
done
echo "total: $total bytes"
