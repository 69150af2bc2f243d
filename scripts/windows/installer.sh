#!/usr/bin/env bash
# Writes BUILD/Quorvane-<version>-win64-setup.exe from a Windows build (makensis, Debian's
# nsis): the binaries stripped into a staging folder first.
#   scripts/windows/installer.sh BUILD
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:?usage: installer.sh BUILD}"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
stage="$build/installer-stage"
artefacts="$build/Quorvane_artefacts/Release"
rm -rf "$stage"
mkdir -p "$stage"
cp "$artefacts/Standalone/QUORVANE.exe" "$build/quorvane-render.exe" README.md CHANGELOG.md "$stage/"
cp -r "$artefacts/VST3/QUORVANE.vst3" "$stage/"
for binary in "$stage/QUORVANE.exe" "$stage/quorvane-render.exe" "$stage/QUORVANE.vst3/Contents/x86_64-win/QUORVANE.vst3"; do
    x86_64-w64-mingw32-strip --strip-unneeded "$binary"
done
out="$build/Quorvane-$version-win64-setup.exe"
makensis -V2 -DVERSION="$version" -DSTAGE="$(realpath "$stage")" -DOUTFILE="$(realpath -m "$out")" packaging/windows/quorvane.nsi
echo "$out"
