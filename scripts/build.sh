#!/usr/bin/env bash
# Configures and builds everything (plug-in, renderer, tests) in ./build, Release.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"${JOBS:-2}"
