#!/usr/bin/env bash
# Runs every libFuzzer target for SECONDS each, from the committed seeds, in a scratch
# corpus under the build folder. A finding is saved there as crash-*/leak-*/timeout-* and
# fails the run.   usage: scripts/fuzz.sh [BUILD_DIR=build-asan] [SECONDS=600]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-asan}"
seconds="${2:-600}"

export ASAN_OPTIONS="detect_leaks=1:${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$PWD/tests/sanitizer/ubsan.supp"

run() # target seeds max_len
{
    local corpus="$build/fuzz-corpus/$1"
    mkdir -p "$corpus"
    echo "== fuzzing $1 for ${seconds}s"
    ( cd "$build/fuzz-corpus" &&
      "../quorvane-fuzz-$1" -max_total_time="$seconds" -max_len="$3" -timeout=10 -rss_limit_mb=2048 \
          -print_final_stats=1 "$1" "$PWD/../../tests/fuzz/seeds/$2" 2>&1 | tail -n 12 )
}
run HostState state 8192
run PresetFile preset 8192
run AudioFile audio 4096
