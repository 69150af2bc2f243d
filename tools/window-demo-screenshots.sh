#!/usr/bin/env bash
# Plays the demo mix through the built VST3 with its editor in a real window, at a light and
# a heavy setting, and captures the screen for each into OUT_DIR (run it inside
# tools/xvfb-session.sh).
set -euo pipefail
render=${1:?usage: window-demo-screenshots.sh QUORVANE-RENDER WINDOW-TESTS OUT_DIR}
tests=${2:?usage: window-demo-screenshots.sh QUORVANE-RENDER WINDOW-TESTS OUT_DIR}
out=${3:?usage: window-demo-screenshots.sh QUORVANE-RENDER WINDOW-TESTS OUT_DIR}
mkdir -p "$out"
"$render" --generate-demo "$out/demo.wav" >/dev/null
QUORVANE_DEMO_WAV="$out/demo.wav" QUORVANE_SCREENSHOT_DIR="$out" \
    "$tests" --gtest_filter=HostedEditor.DemoMixOnScreenAtLightAndHeavySettings
for setting in light heavy; do
    test -s "$out/editor-window-demo-$setting.png" || { echo "no screenshot for $setting" >&2; exit 1; }
done
