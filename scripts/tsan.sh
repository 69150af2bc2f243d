#!/usr/bin/env bash
# ThreadSanitizer build in ./build-tsan (plug-in included, so the hosted VST3 is instrumented
# too): the whole test suite (audio and message threads mixed in the processor, state, editor
# and VST3 tests) and the hosted editor in a real window. About 25 minutes on two cores.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

# A fresh build folder uses Ninja (it compiles across targets in parallel); an existing
# one keeps the generator it was made with.
generator=()
[ -f build-tsan/CMakeCache.txt ] || generator=(-G Ninja)
cmake -S . -B build-tsan "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUORVANE_SANITIZE=thread
cmake --build build-tsan -j"${JOBS:-2}" --target quorvane-engine-tests quorvane-metering-tests quorvane-tests quorvane-window-tests

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/sanitizer/tsan.supp"
for suite in engine metering; do ./build-tsan/tests/quorvane-$suite-tests --gtest_brief=1; done
./build-tsan/tests/quorvane-tests --gtest_brief=1
tools/xvfb-session.sh ./build-tsan/tests/quorvane-window-tests
