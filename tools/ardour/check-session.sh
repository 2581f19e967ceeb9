#!/usr/bin/env bash
# Checks the built Tarvel VST3 and LV2 in a real host: headless Ardour 7 (Debian's
# ardour7-lua, ardour7-export and ardour-vst3-scanner), one plug-in process at a time.
#
#     bash tools/ardour/check-session.sh [BUILD_DIR]      (BUILD_DIR defaults to build)
#
# It builds a 48 kHz session at 110 bpm with one track per format, each playing the same
# steady stereo tone through Tarvel with a one-beat loop, "Lowcut resonance" set and
# "Volume range" automated; saves it, gives both saved plug-in states a falling Volume
# curve (so every loop start is audible), reopens it in a fresh process and exports each
# track. Then:
#   - the values the host shows after inserting and after reopening are the expected ones
#     (VST3; for LV2 Ardour 7 cannot show them, see the NOTE lines, and the values the LV2
#     instance itself saved are checked instead),
#   - the automation and the tempo survive reopening,
#   - in each export the 17 loop starts keep the period of one beat at 110 bpm (26181.82
#     samples, to a tenth of a sample) and sit where the renderer's do (to half a sample),
#     and each loop's depth follows the automation,
#   - each export matches tarvel-render run on the same tone with the same settings.
# One more track plays the tone through a VST3 Tarvel set to Trigger MIDI, fed the notes of a
# MIDI track through a sidechain on the plug-in (see session.lua); the LV2 takes no MIDI. For it:
#   - the wiring of the plug-in's MIDI input survives reopening,
#   - the loop restarts on each note's sample, and the export matches tarvel-render --midi
#     given the same notes as a MIDI file.
# Prints one PASS/FAIL line per check; exits 0 only if all pass. About 25 seconds on two
# cores (seven short Ardour processes, one after the other).
#
# The plug-ins and the renderer are copied into a scratch folder first (the build may be
# redone meanwhile) and Ardour only sees that folder: HOME, the XDG folders, LV2_PATH and
# VST3_PATH all point into it, so nothing of the user's is read or written. The scratch
# folder is removed after a pass and kept (its path printed) after a failure.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
build="${1:-build}"
[[ "$build" = /* ]] || build="$repo/$build"

vst3_bundle="$build/plugin/Tarvel_artefacts/Release/VST3/Tarvel.vst3"
lv2_bundle="$build/plugin/Tarvel_artefacts/Release/LV2/Tarvel.lv2"
render_bin="$build/tools/render/tarvel-render"
scanner=/usr/lib/ardour7/ardour-vst3-scanner
check="$here/session_check.py"
step_timeout=120 # a healthy step takes a few seconds; a hung Ardour is stopped

die() {
    echo "check-session: $*" >&2
    exit 2
}

for tool in ardour7-lua ardour7-export python3; do
    command -v "$tool" > /dev/null || die "$tool not found (Debian: apt-get install ardour)"
done
[ -x "$scanner" ] || die "$scanner not found (Debian: apt-get install ardour)"
[ -d "$vst3_bundle" ] || die "no VST3 bundle at $vst3_bundle (build first)"
[ -d "$lv2_bundle" ] || die "no LV2 bundle at $lv2_bundle (build first)"
[ -x "$render_bin" ] || die "no renderer at $render_bin (build first)"
# All three link the shared-code library; one older than it is left from an earlier build
# (or a build is under way), and comparing it with the others would mislead.
shared="$build/plugin/Tarvel_artefacts/Release/libTarvel_SharedCode.a"
for binary in "$vst3_bundle/Contents/x86_64-linux/Tarvel.so" "$lv2_bundle/libTarvel.so" "$render_bin"; do
    if [ -e "$shared" ] && [ "$shared" -nt "$binary" ]; then
        die "$binary is older than $shared: the build looks unfinished; build, then run again"
    fi
done

scratch="$(mktemp -d "${TMPDIR:-/tmp}/tarvel-ardour.XXXXXX")"
results="$scratch/results.txt"
: > "$results"

# A step that cannot go on (Ardour failing to start, a file missing) ends the run here;
# its log is printed so that what Ardour said is in the report.
abort() {
    local what="$1" log="${2:-}"
    echo "FAIL  $what" | tee -a "$results"
    if [ -n "$log" ] && [ -f "$log" ]; then
        echo "----- $log (last 40 lines)"
        tail -n 40 "$log"
        echo "-----"
    fi
    finish
}

finish() {
    local fails
    fails=$(grep -c '^FAIL' "$results")
    local passes
    passes=$(grep -c '^PASS' "$results")
    echo
    echo "$passes passed, $fails failed"
    if [ "$fails" -eq 0 ] && [ "$passes" -gt 0 ]; then
        rm -rf "$scratch"
        exit 0
    fi
    echo "scratch folder kept: $scratch"
    exit 1
}

# Runs a Python check, showing and keeping its PASS/FAIL/NOTE lines.
checks() {
    python3 "$check" "$@" 2>&1 | tee -a "$results"
}

# --- A private copy of the plug-ins, a private home for Ardour --------------------------
mkdir -p "$scratch/vst3" "$scratch/lv2" "$scratch/home" "$scratch/bin"
cp -a "$vst3_bundle" "$scratch/vst3/" || abort "copying $vst3_bundle"
cp -a "$lv2_bundle" "$scratch/lv2/" || abort "copying $lv2_bundle"
cp -a "$render_bin" "$scratch/bin/" || abort "copying $render_bin"
render="$scratch/bin/tarvel-render"

export HOME="$scratch/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
export LV2_PATH="$scratch/lv2" VST3_PATH="$scratch/vst3"
# Ardour compares undo-operation names through gettext; session.lua names one in English.
export LC_ALL=C LANG=C

# Ardour only trusts a VST3 scan whose cache file is strictly newer, in whole seconds,
# than the module; a copy made in the same second as the scan would count as stale and the
# plug-in would silently not exist. Date the copy a minute back.
module="$scratch/vst3/Tarvel.vst3/Contents/x86_64-linux/Tarvel.so"
touch -d "@$(($(date +%s) - 60))" "$module"
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout "$step_timeout" "$scanner" -f "$scratch/vst3/Tarvel.vst3" \
    > "$scratch/scan.log" 2>&1 || abort "ardour-vst3-scanner failed on Tarvel.vst3" "$scratch/scan.log"
grep -q "Found Plugin: Tarvel" "$scratch/scan.log" ||
    abort "ardour-vst3-scanner did not find Tarvel in Tarvel.vst3" "$scratch/scan.log"

# --- Inputs -----------------------------------------------------------------------------
python3 "$check" settings "$scratch/settings.lua" || abort "writing the settings"
python3 "$check" tone "$scratch/tone.wav" || abort "writing the tone"
python3 "$check" notes "$scratch/notes.mid" || abort "writing the notes"

# --- The session: build, fill in the tone and the curve, reopen -------------------------
session="$scratch/session"
timeout "$step_timeout" ardour7-lua "$here/session.lua" create "$scratch/settings.lua" "$session" check \
    > "$scratch/create.log" 2>&1 || abort "building the session in ardour7-lua" "$scratch/create.log"
python3 "$check" fill "$session" "$scratch/tone.wav" || abort "writing the tone into the session"
mkdir -p "$scratch/curve"
python3 "$check" curve "$render" "$session" check "$scratch/curve" ||
    abort "redrawing the Volume curve in the saved plug-in states"
timeout "$step_timeout" ardour7-lua "$here/session.lua" reopen "$scratch/settings.lua" "$session" check \
    > "$scratch/reopen.log" 2>&1 || abort "reopening the session in ardour7-lua" "$scratch/reopen.log"

checks values "$scratch/create.log" "$scratch/reopen.log"
checks lv2state "$session" check

# --- The sound --------------------------------------------------------------------------
python3 "$check" reference "$render" "$scratch/tone.wav" "$scratch/reference.wav" ||
    abort "rendering the reference with tarvel-render"
python3 "$check" triggered-reference "$render" "$scratch/tone.wav" "$scratch/notes.mid" \
    "$scratch/reference-midi.wav" || abort "rendering the MIDI-triggered reference with tarvel-render"
for track in VST3 LV2 VST3-MIDI; do
    out="$scratch/export-$track.wav"
    # 32-bit float, so that the comparison with the renderer sees no quantisation.
    if ! timeout "$step_timeout" ardour7-export -b float -o "$out" "$session" "only-$track" \
        > "$scratch/export-$track.log" 2>&1 || [ ! -s "$out" ]; then
        abort "ardour7-export of the $track track" "$scratch/export-$track.log"
    fi
    case "$track" in
        *-MIDI) checks triggered "$track" "$out" "$scratch/reference-midi.wav" ;;
        *) checks audio "$track" "$out" "$scratch/reference.wav" ;;
    esac
done

# Whatever Ardour logged as an error along the way belongs in the report.
errors=$(grep -h '^\[ERROR\]' "$scratch"/*.log | sort -u)
if [ -n "$errors" ]; then
    echo "Ardour logged errors:"
    echo "$errors"
fi
finish
