#!/usr/bin/env bash
# Installs the dependencies, builds, installs QUORVANE.vst3 into ~/.vst3, then renders a
# generated demonstration mix through the plug-in and prints the level report.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
cmake --build build --target install-vst3
mkdir -p out
./build/quorvane-render --generate-demo out/demo-mix.wav
./build/quorvane-render --preset "Master Loud" --set ceiling=-1 out/demo-mix.wav out/demo-mix-quorvane.wav
echo "Rendered out/demo-mix-quorvane.wav; the plug-in is installed in ~/.vst3/QUORVANE.vst3"
