#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test:
#   1. the main tree (plug-in, tools, tests, benchmarks), all tests;
#   2. the tests again under AddressSanitizer and UndefinedBehaviorSanitizer;
#   3. the concurrency tests under ThreadSanitizer;
#   4. every libFuzzer target for a bounded time.
# Every stage runs with an X display (scripts/with-display.sh starts Xvfb
# with a window manager when there is none), for the editor's tests.
# Set TOLVO_QUICK=1 to run stage 1 only. A failing test is run once more
# (the machine may be busy and some tests wait on real threads and sockets);
# it fails the run when it fails twice.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

bash "$ROOT/scripts/setup.sh"
cd "$ROOT"
status=0

echo "== main build and tests"
configure_and_build_main
(cd build/main && bash "$ROOT/scripts/with-display.sh" ctest --output-on-failure -j "$JOBS" --repeat until-pass:2) || status=1

if [[ "${TOLVO_QUICK:-0}" == "1" ]]; then exit $status; fi

echo "== address and undefined-behaviour sanitizers"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTOLVO_SANITIZE=address,undefined -DTOLVO_BUILD_BENCH=OFF > /dev/null
cmake --build build/asan --parallel "$JOBS" --target orvatolvo_tests
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$ROOT/tests/sanitizers/ubsan.supp"
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$ROOT/tests/sanitizers/lsan.supp"
(cd build/asan && bash "$ROOT/scripts/with-display.sh" ctest --output-on-failure -j "$JOBS" --repeat until-pass:2) || status=1

echo "== thread sanitizer (concurrency tests)"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTOLVO_SANITIZE=thread -DTOLVO_BUILD_BENCH=OFF > /dev/null
cmake --build build/tsan --parallel "$JOBS" --target orvatolvo_tests
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$ROOT/tests/sanitizers/tsan.supp"
(cd build/tsan && bash "$ROOT/scripts/with-display.sh" ctest --output-on-failure -j "$JOBS" --repeat until-pass:2 -R 'Concurrency') || status=1

echo "== fuzzing"
bash "$ROOT/scripts/fuzz.sh" || status=1

exit $status
