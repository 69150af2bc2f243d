#!/usr/bin/env bash
# Times our processor against Debian's LV2 limiters (x42-dpl, LSP's limiter) in one process:
# installs lilv and the peers, builds quorvane-peer-bench and runs it on one core.
#   scripts/peer-bench.sh [REPETITIONS]
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(liblilv-dev x42-plugins lsp-plugins-lv2)
./scripts/install-packages.sh "${packages[@]}"
./scripts/install-deps.sh >/dev/null
[ -f build/CMakeCache.txt ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake -S . -B build >/dev/null # finds lilv if it came after the first configure
cmake --build build -j2 --target quorvane-peer-bench
taskset -c 1 ./build/bench/quorvane-peer-bench "${1:-3}"
