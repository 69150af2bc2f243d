#!/usr/bin/env bash
# ThreadSanitizer build in ./build-tsan (plug-in included, so the hosted VST3 is instrumented
# too) and a run of the tests that mix the audio and message threads.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUORVANE_SANITIZE=thread
cmake --build build-tsan -j"${JOBS:-2}" --target quorvane-tests quorvane-window-tests

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/sanitizer/tsan.supp"
./build-tsan/tests/quorvane-tests --gtest_brief=1 \
    --gtest_filter='VST3Binary.*:Realtime.*:HostState.*:Processor.*:Views*:Editor*:HostileAudio.*'
tools/xvfb-session.sh ./build-tsan/tests/quorvane-window-tests
