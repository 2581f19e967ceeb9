#!/usr/bin/env bash
# First command of the Quick start: installs the dependencies, builds the plug-in (VST3,
# LV2, Standalone), the renderer and the benchmarks in Release, installs the plug-ins into
# this user's plug-in folders and renders a demo through the real processor.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
bash tools/build.sh

artefacts=build/plugin/Tarvel_artefacts/Release
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/Tarvel.vst3" "$HOME/.lv2/Tarvel.lv2"
cp -r "$artefacts/VST3/Tarvel.vst3" "$HOME/.vst3/"
cp -r "$artefacts/LV2/Tarvel.lv2" "$HOME/.lv2/"
echo "installed $HOME/.vst3/Tarvel.vst3 and $HOME/.lv2/Tarvel.lv2"
echo "standalone app: $artefacts/Standalone/Tarvel"

# Eight seconds of the built-in test signal at 120 bpm with every curve at work: a
# falling volume ramp, a resonant high-cut sweep, a sine-shaped glitch and a delay send
# that grows over each two-beat loop.
mkdir -p out
./build/tools/render/tarvel-render -o out/tarvel-demo.wav --seconds 8 --tempo 120 \
    --curve Volume=RampDown --curve Highcut=Sine --curve Glitch=Sine --curve Delay=RampUp \
    --param "Envelope length=0.142857" --param "Highcut resonance=0.5" \
    --param "Highcut range=0.7" --param "Glitch range=0.25" --param "Volume range=0.6" \
    --save-state out/tarvel-demo.state

# Pictures of the window: the real editor on a demonstration session, and the artwork.
./build/tools/snapshot/tarvel-snapshot out/tarvel-snapshot.png
./build/tools/preview/tarvel-preview out/tarvel-preview.png
