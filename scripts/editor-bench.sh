#!/usr/bin/env bash
# What the editor costs the message thread while the engine plays (CI reports it; it fails
# only if the benchmark cannot run). The private X server keeps shared memory, as a desktop's
# has. Writes build/editor-bench.json beside the printed table.
set -euo pipefail
cd "$(dirname "$0")/.."
XVFB_SHARED_MEMORY=1 tools/xvfb-session.sh ./build/quorvane-editor-bench "${EDITOR_BENCH_SECONDS:-5}" --json build/editor-bench.json
