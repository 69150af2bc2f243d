#!/usr/bin/env bash
# The installer under Wine, in a prefix of its own: installs silently, finds every file where
# it belongs, renders with the installed renderer, uninstalls, and checks that nothing of it
# is left but the user's presets.
#   scripts/windows/installer-check.sh SETUP.exe
set -euo pipefail
setup="$(realpath "${1:?usage: installer-check.sh SETUP.exe}")"
export WINEPREFIX="$(mktemp -d)/prefix" WINEDEBUG=-all
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$(dirname "$WINEPREFIX")"' EXIT
wine wineboot -i >/dev/null 2>&1

c="$WINEPREFIX/drive_c"
program="$c/Program Files/Halvoren/Quorvane"
vst3="$c/Program Files/Common Files/VST3/QUORVANE.vst3"
menu="$c/ProgramData/Microsoft/Windows/Start Menu/Programs/Quorvane/Quorvane.lnk"
# The Wine user's own folder (named after the Unix user).
presets="$(find "$c/users" -maxdepth 1 -mindepth 1 -type d ! -name Public | head -1)/AppData/Roaming/Halvoren/Quorvane/Presets"

wine "$setup" /S
wineserver -w
for f in "$program/Quorvane.exe" "$program/quorvane-render.exe" "$program/Uninstall.exe" \
         "$vst3/Contents/x86_64-win/QUORVANE.vst3" "$menu"; do
    [ -f "$f" ] || { echo "installer: missing ${f#"$c"/}" >&2; exit 1; }
done
echo "installer: every file in place"

# The installed renderer works, and a preset the user saves survives the uninstall.
work="$(dirname "$WINEPREFIX")/work"
mkdir -p "$work"
wine "$program/quorvane-render.exe" --generate-demo "$work/demo.wav"
wine "$program/quorvane-render.exe" --set drive=3 --save-preset "Mine"
wine "$program/quorvane-render.exe" --preset "Master Loud" "$work/demo.wav" "$work/rendered.wav"
[ -s "$work/rendered.wav" ] || { echo "installer: the installed renderer wrote nothing" >&2; exit 1; }
ls "$presets"/* >/dev/null

wine "$program/Uninstall.exe" /S
wineserver -w
left="$(find "$c/Program Files/Halvoren" "$vst3" "$(dirname "$menu")" 2>/dev/null || true)"
[ -z "$left" ] || { echo "installer: left after uninstalling:" >&2; echo "$left" >&2; exit 1; }
ls "$presets"/* >/dev/null || { echo "installer: the uninstaller removed the user's presets" >&2; exit 1; }
echo "installer: installed, used and uninstalled cleanly; the user's presets stay"
