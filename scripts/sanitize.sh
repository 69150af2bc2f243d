#!/usr/bin/env bash
# AddressSanitizer + UndefinedBehaviorSanitizer build (clang) of the tests, the renderer and
# the fuzz targets in ./build-asan; runs the test suite under it, then each fuzz target for
# FUZZ_SECONDS (default 20) seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

# A fresh build folder uses Ninja (it compiles across targets in parallel); an existing
# one keeps the generator it was made with.
generator=()
[ -f build-asan/CMakeCache.txt ] || generator=(-G Ninja)
cmake -S . -B build-asan "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DQUORVANE_SANITIZE=address -DQUORVANE_BUILD_PLUGIN=OFF
cmake --build build-asan -j"${JOBS:-2}" --target quorvane-engine-tests quorvane-metering-tests quorvane-tests quorvane-render \
      quorvane-fuzz-HostState quorvane-fuzz-PresetFile quorvane-fuzz-AudioFile

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$PWD/tests/sanitizer/ubsan.supp"
for suite in engine metering; do ./build-asan/tests/quorvane-$suite-tests --gtest_brief=1; done
./build-asan/tests/quorvane-tests --gtest_brief=1

./scripts/fuzz.sh build-asan "${FUZZ_SECONDS:-20}"
