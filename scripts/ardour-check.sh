#!/usr/bin/env bash
# Loads the built VST3 into Ardour 7 running headless (ardour7-lua, Dummy backend) and checks
# what a user does: load, latency per mode while rolling, the track's bypass, a mode change
# while playing, a session saved and reloaded, and exports with a render-rate step automated
# in them: the step lands within a block of its point and the exports match up to it. Not
# part of the default test run: it installs Ardour (about 150 packages). Ardour 7.3 itself
# crashes now and then in headless runs, so a run that dies on a signal is tried again, up to
# three times; a failed check is never retried.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
if ! command -v ardour7-lua > /dev/null; then
    sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends ardour
fi
./scripts/build.sh

bundle_dir="$PWD/build/Quorvane_artefacts/Release/VST3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The latencies per mode at 48 kHz, as the plug-in itself reports them.
./build/quorvane-render --generate-demo "$work/demo.wav" > /dev/null
latencies=()
for mode in Off 2x 4x 8x; do
    latencies+=("$(./build/quorvane-render --quiet --json --set osFactor=$mode "$work/demo.wav" "$work/out.wav" \
                   | python3 -c 'import json,sys; print(json.load(sys.stdin)["files"][0]["latencySamples"])')")
done

# A private Ardour configuration that shows the Dummy backend and knows the plug-in.
home="$work/home"
mkdir -p "$home/.config/ardour7"
cat > "$home/.config/ardour7/config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour><Config><Option name="hide-dummy-backend" value="0"/></Config></Ardour>
XML
# An export preset of 32-bit float without dither, so two exports can match to the bit.
mkdir -p "$home/.config/ardour7/export"
cat > "$home/.config/ardour7/export/quorvane-float.preset" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="0b5c9e1e-6a8e-4f1e-9a51-5d0c2a7f3e21" name="Quorvane check: 32-bit float">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="true"/>
  </ExportFilename>
</ExportPreset>
XML
HOME="$home" LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -q -f "$bundle_dir/QUORVANE.vst3"

for attempt in 1 2 3; do
    rm -rf "$work/session"
    set +e
    HOME="$home" VST3_PATH="$bundle_dir" timeout 300 ardour7-lua tests/host/ardour-check.lua \
        "$work/session" "${latencies[@]}" 2>&1 | grep -v "^\[WARNING\]: Falling back" | tee "$work/log"
    status=${PIPESTATUS[0]}
    set -e
    if [ "$status" -eq 0 ]; then exit 0; fi
    if [ "$status" -le 128 ] && [ "$status" -ne 124 ]; then exit "$status"; fi
    echo "Ardour stopped on a signal (status $status); trying again"
done
exit 1
