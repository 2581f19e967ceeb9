#!/usr/bin/env bash
# Makes the sound examples of docs/MANUAL.md ("Sound examples") in docs/examples/.
#
#     tools/examples/make-examples.sh [TARVEL_RENDER]
#
# TARVEL_RENDER is the renderer to use: the argument, else $TARVEL_RENDER, else
# build/tools/render/tarvel-render. Runs from any folder.
#
# make_signals.py (beside this script) synthesises two inputs at 120 bpm, 44.1 kHz stereo,
# two bars each: a drum loop and a pad. Each is rendered dry (the neutral "Default preset")
# and through a few factory presets, encoded to Ogg Vorbis, and pictured as a spectrogram
# of the dry sound above the processed one. docs/examples/ holds only what this script
# makes: its .ogg and .png files are replaced as a set once every clip has been made.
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
)

# Per input: seconds rendered after the 4 s of input (room for echoes), and the sample rate
# the spectrogram is drawn at (its top is half of it: the pad has little above 6 kHz).
tail_of() { case "$1" in pad) echo 1 ;; drums) echo 1.5 ;; esac; }
picture_rate_of() { case "$1" in pad) echo 12k ;; drums) echo 24k ;; esac; }
title_of() { case "$1" in pad) echo Pad ;; drums) echo "Drum loop" ;; esac; }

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

serial=0
for example in "${examples[@]}"; do
    input="${example%%|*}"
    preset="${example#*|}"
    if [ -n "$preset" ]; then
        clip="$input-$(slug "$preset")"
        title="$(title_of "$input") through \"$preset\""
        preset_args=(--preset "$preset")
    else
        clip="$input-dry"
        title="$(title_of "$input"), dry"
        preset_args=()
    fi
    wav="$work/$clip.wav"
    "$render" -i "$work/$input.wav" -o "$wav" --tempo 120 --tail "$(tail_of "$input")" \
        --float "${preset_args[@]}" >/dev/null
    peak="$(peak_db "$wav")"

    serial=$((serial + 1))
    # oggenc notes the renderer's JUNK chunk on stderr: show its messages only on failure.
    oggenc -Q -q 4 --serial "$serial" -t "$title" -a "Tarvel sound examples" \
        -o "$work/out/$clip.ogg" "$wav" 2>"$work/oggenc.log" || { cat "$work/oggenc.log" >&2; exit 1; }

    spectrogram "$wav" "$title" "$(picture_rate_of "$input")" "$work/$clip.png"
    if [ -n "$preset" ]; then
        convert "$work/$input-dry.png" "$work/$clip.png" -append -strip \
            -colors 128 "PNG8:$work/out/$clip.png"
    else
        convert "$work/$clip.png" -strip -colors 128 "PNG8:$work/out/$clip.png"
    fi
    printf '%-32s peak %6s dBFS\n' "$clip" "$peak"
done

mkdir -p "$out"
rm -f "$out"/*.ogg "$out"/*.png
mv "$work/out"/* "$out/"

echo "wrote to ${out#"$root"/}/:"
total=0
for file in "$out"/*.ogg "$out"/*.png; do
    size="$(wc -c <"$file")"
    total=$((total + size))
    printf '  %-36s %7d bytes\n' "${file##*/}" "$size"
done
echo "total: $total bytes"
