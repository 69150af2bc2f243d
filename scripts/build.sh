#!/usr/bin/env bash
# Configures and builds everything (plug-in, renderer, tests) in ./build, Release.
set -euo pipefail
cd "$(dirname "$0")/.."
# A fresh build folder uses Ninja (it compiles across targets in parallel); an existing
# one keeps the generator it was made with.
generator=()
[ -f build/CMakeCache.txt ] || generator=(-G Ninja)
cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"${JOBS:-2}"
