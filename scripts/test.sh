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
# it fails the run when it fails twice. Every test that needed its second try
# is named at the end of its stage and again at the end of the run, so a
# flaky test stays visible in a run that passes. Any failing stage fails the
# run, and the later stages still run.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

bash "$ROOT/scripts/setup.sh"
cd "$ROOT"
status=0
started=$SECONDS

current_stage=""
retried_in_run=() # "stage: test (outcome)"

stage() {
    current_stage="$1"
    echo "== $1 ($(( (SECONDS - started) / 60 )) min in)"
}

# The tests of a CTest output log that failed a try, in the order of their
# first failure, as "name (outcome)". CTest prints one result line per try:
# "Test #N: name ....   Passed 0.1 sec", or "***Failed", "***Timeout",
# "***Exception: ..." instead of "Passed". A skipped test ("***Skipped", such
# as a helper that only runs as another test's child process) is not a failure.
retried_tests() { # LOG
    awk '
        match($0, /Test +#[0-9]+: [^ ]+/) {
            name = substr($0, RSTART, RLENGTH)
            sub(/Test +#[0-9]+: /, "", name)
            if ($0 ~ /\.\.\. *\*\*\*/ && $0 !~ /\*\*\*Skipped/) {
                if (!(name in failed)) order[++count] = name
                failed[name]++
            } else if ($0 ~ /\.\.\. +Passed +[0-9.]+ sec/) {
                passed[name] = 1
            }
        }
        END {
            for (i = 1; i <= count; i++) {
                name = order[i]
                print name (name in passed ? " (failed once, passed on its retry)" : " (failed on every try)")
            }
        }' "$1"
}

run_tests() { # TREE [CTEST_ARGS...]
    local tree="$1" result=0 test
    shift
    local log="$ROOT/$tree/ctest-output.log"
    rm -f "$log"
    (cd "$tree" && bash "$ROOT/scripts/with-display.sh" \
        ctest --output-on-failure -j "$JOBS" --repeat until-pass:2 --output-log "$log" "$@") || result=$?

    local retried=()
    if [[ -f "$log" ]]; then mapfile -t retried < <(retried_tests "$log"); fi
    if (( ${#retried[@]} == 0 )); then
        echo "== $current_stage: no test needed its retry"
    else
        echo "== $current_stage: ${#retried[@]} test(s) needed their retry:"
        for test in "${retried[@]}"; do
            echo "   retried: $test"
            retried_in_run+=("$current_stage: $test")
        done
    fi
    return $result
}

finish() { # STATUS
    if (( ${#retried_in_run[@]} == 0 )); then
        echo "== no test needed its retry in this run"
    else
        echo "== ${#retried_in_run[@]} test(s) needed their retry in this run:"
        printf '   retried: %s\n' "${retried_in_run[@]}"
    fi
    exit "$1"
}

stage "main build and tests"
if configure_and_build_main; then
    run_tests build/main || status=1
else
    echo "main build: FAILED"
    status=1
fi

if [[ "${TOLVO_QUICK:-0}" == "1" ]]; then finish $status; fi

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
finish $status
