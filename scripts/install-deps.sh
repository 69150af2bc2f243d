#!/usr/bin/env bash
# Installs everything Quorvane needs to build and test on Debian 12.
set -euo pipefail

packages=(
    cmake g++ make ninja-build pkg-config
    juce-modules-source      # JUCE 7.0.5 and the libraries it builds against
    libebur128-dev           # the tests' independent reference for loudness
    libsndfile1-dev          # FLAC input and output in quorvane-render
    parallel                 # the README's recipe for a catalogue over several machines (tested)
    libexpat1-dev            # strict parsing of host state and preset files
    libgtest-dev libgmock-dev
    libbenchmark-dev
    clang libclang-rt-14-dev llvm   # sanitizer builds and the libFuzzer targets (scripts/sanitize.sh)
    xvfb x11-utils x11-apps netpbm   # real-window tests under a private Xvfb, and their screenshots
    python3 python3-numpy python3-pil   # measure_quality.py; screenshot checks
    python3-fonttools libharfbuzz-bin   # tools/brand/make_brand_art.py
    dpkg-dev file lintian   # the Debian package: dependencies by dpkg-shlibdeps, checked by lintian
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "All build dependencies are installed."
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
