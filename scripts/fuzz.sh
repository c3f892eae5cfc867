#!/usr/bin/env bash
# Builds every libFuzzer target with clang and runs each for a bounded time
# (TOLVO_FUZZ_SECONDS, 20 by default) from its seed corpus. Fails on any finding.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$ROOT"

seconds="${TOLVO_FUZZ_SECONDS:-20}"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTOLVO_BUILD_FUZZ=ON -DTOLVO_BUILD_TESTS=OFF -DTOLVO_BUILD_TOOLS=OFF -DTOLVO_BUILD_BENCH=OFF \
    -DTOLVO_SANITIZE=address,undefined > /dev/null
cmake --build build/fuzz --parallel "$JOBS" --target tolvo_fuzzers

status=0
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$ROOT/tests/sanitizers/ubsan.supp"
for fuzzer in build/fuzz/fuzz/fuzz_*; do
    [[ -x "$fuzzer" ]] || continue
    name="$(basename "$fuzzer")"
    corpus="fuzz/corpus/${name#fuzz_}"
    work="build/fuzz/work/$name"
    mkdir -p "$work" build/fuzz/artifacts
    echo "-- $name for ${seconds}s"
    if ! "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
        -artifact_prefix="build/fuzz/artifacts/$name-" "$work" "$corpus" > "build/fuzz/$name.log" 2>&1; then
        tail -60 "build/fuzz/$name.log"
        echo "$name: FAILED"
        status=1
    else
        echo "$name: $(grep -E '^Done|^#[0-9]+.*DONE' "build/fuzz/$name.log" | tail -1)"
    fi
done
exit $status
