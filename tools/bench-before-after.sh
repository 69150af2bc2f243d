#!/usr/bin/env bash
# Whole-processor cost of this checkout against an earlier revision, measured in one session:
# the benchmark is built for both, then the two binaries take turns on the same core so that
# drift on a shared machine touches both alike. Prints the sorted times and the medians.
#
#   tools/bench-before-after.sh REVISION [ROUNDS] [FILTER]
#
# REVISION: any git revision (the "before"); ROUNDS: alternations (default 8); FILTER: a
# benchmark filter (default: the processor at Off, true peak off and on, without anti-aliasing;
# "/aa:0" is left out of the names, so builds from before anti-aliasing pair with later ones).
set -euo pipefail
cd "$(dirname "$0")/.."

revision="${1:?usage: tools/bench-before-after.sh REVISION [ROUNDS] [FILTER]}"
rounds="${2:-8}"
filter="${3:-^processorRealtimeFactor/os:0/tp:[01](/aa:0)?\$}"
before_tree="$(mktemp -d)/before"

cleanup() { git worktree remove --force "$before_tree" >/dev/null 2>&1 || true; }
trap cleanup EXIT

git worktree add --detach "$before_tree" "$revision" >/dev/null
for tree in "$before_tree" .; do
    cmake -S "$tree" -B "$tree/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_PLUGIN=OFF >/dev/null
    cmake --build "$tree/build-bench" -j"${JOBS:-2}" --target quorvane-bench >/dev/null
done

results="$(mktemp)"
core="$(($(nproc) - 1))"
for ((round = 0; round < rounds; ++round)); do
    for side in before after; do
        binary="./build-bench/quorvane-bench"
        [ "$side" = before ] && binary="$before_tree/build-bench/quorvane-bench"
        taskset -c "$core" "$binary" --benchmark_filter="$filter" --benchmark_min_time=1 2>/dev/null \
            | sed 's/\x1b\[[0-9;]*m//g' | awk -v side="$side" '$3 == "us" { sub("/aa:0$", "", $1); print $1, side, $2 }' >>"$results"
    done
done

# name side time(us): per benchmark and side the sorted times, the median and the fastest
# round (on a shared machine the fastest is the least disturbed), then the changes.
sort -k1,1 -k2,2 -k3,3n "$results" | awk '
    { key = $1 " " $2; times[key] = times[key] " " $3; values[key, ++count[key]] = $3; names[$1] = 1 }
    END {
        for (name in names) {
            for (s = 0; s < 2; ++s) {
                side = s == 0 ? "before" : "after"; key = name " " side; n = count[key]
                median[side] = n % 2 ? values[key, (n + 1) / 2] : (values[key, n / 2] + values[key, n / 2 + 1]) / 2
                fastest[side] = values[key, 1]
                printf "%-36s %-6s median %7.2f us, fastest %7.2f us:%s\n", name, side, median[side], fastest[side], times[key]
            }
            printf "%-36s change: median %+.1f %%, fastest %+.1f %%\n", name,
                   100 * (median["after"] - median["before"]) / median["before"],
                   100 * (fastest["after"] - fastest["before"]) / fastest["before"]
        }
    }'
rm -f "$results"
