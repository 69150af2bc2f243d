#!/usr/bin/env bash
# CI's Windows job: the Windows build (scripts/build-windows.sh) with its tests, run under
# Wine in a private prefix: the engine and metering suites (also on the baseline kernels),
# the processor suite's portable part with the VST3 host test loading the Windows bundle,
# the renderer rendering the demo bit for bit as the Linux build does (when it is built),
# the Standalone's editor in a real window under Xvfb (build-windows/standalone.png), the
# DLL check, and the installer: written, installed, used and uninstalled under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS
./scripts/build-windows.sh quorvane-engine-tests quorvane-metering-tests quorvane-tests

build=build-windows
export WINEPREFIX="$PWD/$build/wine-prefix" WINEDEBUG=-all
[ -f "$WINEPREFIX/system.reg" ] || wine wineboot -i >/dev/null 2>&1
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

# Suites that are not run under Wine yet, and why (the README's Windows section says so too):
#  - RenderTool, LoudnessTarget, DriveSearch: start the renderer through /usr/bin/env and bash;
#  - EditorFixture, TempHome: give the user a private HOME, which Windows' application-data
#    folder does not follow;
#  - Tooltip: Windows' C library counts a no-break space as white space, so JUCE's layout
#    may break a tooltip before "=" (the README's known limits);
#  - HostState's off-thread restore waits 50 ms for the message thread, which Wine's message
#    loop does not always meet when the whole suite runs (it passes alone);
#  - Processor's off-thread latency: the processor's 10 Hz latency poll does not fire within
#    the test's 300 ms under Wine (whether Windows itself does is not known here).
not_yet='RenderTool.*:LoudnessTarget.*:DriveSearch.*:EditorFixture.*:TempHome.*'
not_yet+=':Tooltip.OneLayoutForMeasureAndDrawScaledWithTheCanvas'
not_yet+=':HostState.SavingLeavesTheLiveTreeAloneAndOffThreadRestoresDeferTheHistory:Processor.LatencyFollowsOversamplingOffTheAudioThread'

run() { echo "wine: $*"; wine "$@"; }
run "$build/tests/quorvane-engine-tests.exe" --gtest_brief=1
QUORVANE_SIMD=baseline run "$build/tests/quorvane-engine-tests.exe" --gtest_brief=1
run "$build/tests/quorvane-metering-tests.exe" --gtest_brief=1
run "$build/tests/quorvane-tests.exe" --gtest_brief=1 --gtest_filter="-$not_yet"

# The demo through the Windows renderer, against the Linux build's render of the same file.
demo="$build/demo"
mkdir -p "$demo"
run "$build/quorvane-render.exe" --generate-demo "$demo/demo-mix.wav"
run "$build/quorvane-render.exe" --preset "Master Loud" --set ceiling=-1 --format float "$demo/demo-mix.wav" "$demo/windows.wav"
if [ -x build/quorvane-render ]; then
    build/quorvane-render --quiet --preset "Master Loud" --set ceiling=-1 --format float "$demo/demo-mix.wav" "$demo/linux.wav"
    cmp "$demo/windows.wav" "$demo/linux.wav"
    echo "The Windows renderer's demo render is bit-identical to the Linux build's."
fi
# The Standalone in a window of a private X display, its screenshot checked for the editor.
# The prefix's server ends first: one started by the tests, without a display, would keep
# serving every window from there.
wineserver -w
printf '#!/bin/sh\nexec wine "%s" "$@"\n' "$PWD/$build/Quorvane_artefacts/Release/Standalone/QUORVANE.exe" >"$build/standalone-under-wine"
chmod +x "$build/standalone-under-wine"
tools/xvfb-session.sh tools/standalone-screenshot.sh "$build/standalone-under-wine" "$build/standalone.png"

./scripts/windows/installer-check.sh "$build"/Quorvane-*-win64-setup.exe
echo "Windows job: $((SECONDS - start)) s"
