#!/usr/bin/env bash
# The Windows build, cross-compiled on Debian 12 with mingw-w64: installs what it needs,
# builds the third-party libraries from Debian's sources, then QUORVANE.vst3, the
# Standalone (QUORVANE.exe) and quorvane-render.exe into build-windows/, checks that they
# import no DLL outside Windows' own, and writes the installer
# (build-windows/Quorvane-<version>-win64-setup.exe).
#   scripts/build-windows.sh [TARGET ...]   (other targets as well, e.g. the test suites)
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    cmake ninja-build pkg-config dpkg-dev
    juce-modules-source               # JUCE's modules and its native juceaide
    mingw-w64 libz-mingw-w64-dev      # the compilers (posix threads) and zlib
    wine wine64                       # the tests and the installer's check run under Wine
    nsis                              # the installer (makensis)
    xvfb x11-utils x11-apps netpbm    # the editor under Wine in a private X display
)
./scripts/install-packages.sh "${packages[@]}"

out=build-windows
prefix="$out/third-party"
./scripts/windows/third-party.sh "$prefix" "$out/third-party-work"

juce_dir="$(dirname "$(ls /usr/lib/*/cmake/JUCE-*/JUCEConfig.cmake | head -1)")"
[ -f "$out/CMakeCache.txt" ] || cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DQUORVANE_WINDOWS_PREFIX="$PWD/$prefix" \
    -DCMAKE_PREFIX_PATH="$PWD/$prefix" -DJUCE_DIR="$juce_dir"
cmake --build "$out" -j"${JOBS:-2}" --target Quorvane_VST3 Quorvane_Standalone quorvane-render "$@"
./scripts/windows/check-imports.sh "$out"
./scripts/windows/installer.sh "$out"
