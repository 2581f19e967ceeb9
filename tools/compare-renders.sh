#!/usr/bin/env bash
# Renders one table of scenarios with two builds of tarvel-render and compares the outputs
# byte for byte (32-bit float WAV). Any change to the engine, the render loop or the
# parameter mapping must leave these identical unless it means to change the sound.
#     compare-renders.sh OLD_TARVEL_RENDER NEW_TARVEL_RENDER [WORK_DIR]
set -euo pipefail
old="$1"
new="$2"
work="${3:-$(mktemp -d)}"
mkdir -p "$work"

# Mostly whole-beat loop lengths: "Envelope length" values v with v * 7 + 1 a whole number in
# single precision (1, 2, 4 and 8 beats).
one=0 two=0.142857149 four=0.428571433 eight=1
every_curve=(--curve Volume=RampDown --curve Highcut=Sine --curve Lowcut=RampUp
             --curve Glitch=Sine --curve Delay=RampUp)
scenarios=(
    "defaults-4beats|--param Envelope length=$four"
    "all-curves-120-48k|--tempo 120 --rate 48000 --param Envelope length=$two ${every_curve[*]}"
    "all-curves-120-44k|--tempo 120 --rate 44100 --param Envelope length=$four ${every_curve[*]}"
    "resonant-filters|--tempo 120 --param Envelope length=$one --param Highcut resonance=0.9 --param Lowcut resonance=0.8 --param Lowcut range=0.6 --curve Highcut=RampDown --curve Lowcut=Sine"
    "glitch-deep|--tempo 96 --rate 48000 --param Envelope length=$eight --param Glitch range=1 --curve Glitch=RampUp"
    "delay-send|--tempo 120 --param Envelope length=$two --param Delay feedback=0.8 --param Delay time factor=0.375 --curve Delay=Full"
    "delay-gentle-resonance|--tempo 150 --param Envelope length=$four --param Delay feedback=0.6 --param Delay lowcut resonance=0.2 --param Delay highcut resonance=0.2 --curve Delay=Sine"
    "small-blocks-96k|--tempo 120 --rate 96000 --block 64 --param Envelope length=$two ${every_curve[*]}"
    "odd-blocks|--tempo 120 --block 333 --param Envelope length=$one ${every_curve[*]}"
    "fractional-loop|--tempo 110 --param Envelope length=0.3 ${every_curve[*]}"
    "delay-ringing-out|--tempo 128 --param Delay feedback=0.3 --param Delay lowcut resonance=0.6 --curve Delay=RampDown"
    "bounded-feedback|--tempo 120 --param Delay feedback=0.65 --param Delay lowcut resonance=0.7 --param Delay highcut resonance=0.7 --curve Delay=Full"
)

status=0
for scenario in "${scenarios[@]}"; do
    name="${scenario%%|*}"
    IFS=' ' read -r -a words <<< "${scenario#*|}"
    # Rebuild "NAME=VALUE" arguments whose names contain spaces.
    args=()
    i=0
    while [ $i -lt ${#words[@]} ]; do
        w="${words[$i]}"
        if [ "$w" = "--param" ]; then
            value="${words[$((i + 1))]}"
            i=$((i + 2))
            while [[ "$value" != *=* ]]; do
                value="$value ${words[$i]}"
                i=$((i + 1))
            done
            args+=(--param "$value")
        else
            args+=("$w")
            i=$((i + 1))
        fi
    done
    "$old" -o "$work/$name-old.wav" --seconds 6 --tail 2 --float "${args[@]}" > /dev/null
    "$new" -o "$work/$name-new.wav" --seconds 6 --tail 2 --float "${args[@]}" > /dev/null
    if cmp -s "$work/$name-old.wav" "$work/$name-new.wav"; then
        echo "identical  $name"
    else
        echo "DIFFERENT  $name"
        status=1
    fi
done
exit $status
