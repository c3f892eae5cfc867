#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test:
#   1. the main tree (RelWithDebInfo: plug-in, tools, tests, gallery,
#      benchmarks): every test;
#   2. the address and undefined-behaviour sanitizer tree (clang, -O1): every
#      test program except the host-harness tests (the harness and the VST3
#      bundle carry JUCE builds of their own), and their tests;
#   3. the thread sanitizer tree (-O1): only the test files with concurrency
#      suites, and those suites;
#   4. every libFuzzer target, built in the tree of stage 2, for a bounded time
#      (scripts/fuzz.sh).
# The sanitizer and fuzz trees build only the targets they run.
# Every stage runs with an X display (scripts/with-display.sh starts Xvfb
# with a window manager when there is none), for the editor's tests.
# Set TOLVO_QUICK=1 to run stage 1 only. A failing test is run once more
# (the machine may be busy and some tests wait on real threads and sockets);
# it fails the run when it fails twice. Any failing stage fails the run, and
# the later stages still run.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

bash "$ROOT/scripts/setup.sh"
cd "$ROOT"
status=0
started=$SECONDS

stage() {
    echo "== $1 ($(( (SECONDS - started) / 60 )) min in)"
}

run_tests() { # TREE [CTEST_ARGS...]
    local tree="$1"
    shift
    (cd "$tree" && bash "$ROOT/scripts/with-display.sh" \
        ctest --output-on-failure -j "$JOBS" --repeat until-pass:2 "$@")
}

stage "main build and tests"
if configure_and_build_main; then
    run_tests build/main || status=1
else
    echo "main build: FAILED"
    status=1
fi

if [[ "${TOLVO_QUICK:-0}" == "1" ]]; then exit $status; fi

stage "address and undefined-behaviour sanitizers"
if configure_address_sanitizer_tree &&
    cmake --build build/asan --parallel "$JOBS" --target tolvo_test_programs; then
    run_tests build/asan || status=1
else
    echo "address and undefined-behaviour sanitizer build: FAILED"
    status=1
fi

stage "thread sanitizer: concurrency tests"
if configure_sanitizer_tree tsan thread &&
    cmake --build build/tsan --parallel "$JOBS" --target tolvo_test_programs; then
    run_tests build/tsan -R 'Concurrency' || status=1
else
    echo "thread sanitizer build: FAILED"
    status=1
fi

stage "fuzzing"
bash "$ROOT/scripts/fuzz.sh" || status=1

stage "done: $([[ $status == 0 ]] && echo passed || echo FAILED)"
exit $status
