#!/usr/bin/env bash
# Installs everything Tarvel needs to build and test on Debian 12, from Debian's packages:
# the Linux build, and the Windows cross build of the engine's suites run under Wine
# (tools/run-windows-tests.sh; GoogleTest's sources come with the googletest package).
set -euo pipefail

packages=(
    build-essential cmake pkg-config
    juce-modules-source libflac-dev libvorbis-dev libogg-dev
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev
    xvfb xauth libgl1-mesa-dri imagemagick xdotool sox vorbis-tools python3
    g++-mingw-w64-x86-64-posix wine wine64
)

if [ "$(id -u)" -ne 0 ]; then
    sudo=sudo
else
    sudo=
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
