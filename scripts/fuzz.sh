#!/usr/bin/env bash
# Builds every libFuzzer target in the address and undefined-behaviour
# sanitizer tree (build/asan, clang; the tests' sanitizer runs share its
# library) and runs each for a bounded time (TOLVO_FUZZ_SECONDS, 20 by
# default) from its seed corpus. Fails on any finding.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$ROOT"

seconds="${TOLVO_FUZZ_SECONDS:-20}"
configure_address_sanitizer_tree
cmake --build build/asan --parallel "$JOBS" --target tolvo_fuzzers

status=0
out=build/asan/fuzz
for fuzzer in "$out"/fuzz_*; do
    [[ -x "$fuzzer" ]] || continue
    name="$(basename "$fuzzer")"
    corpus="fuzz/corpus/${name#fuzz_}"
    work="$out/work/$name"
    mkdir -p "$work" "$out/artifacts"
    echo "-- $name for ${seconds}s"
    if ! "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
        -artifact_prefix="$out/artifacts/$name-" "$work" "$corpus" > "$out/$name.log" 2>&1; then
        tail -60 "$out/$name.log"
        echo "$name: FAILED"
        status=1
    else
        echo "$name: $(grep -E '^Done|^#[0-9]+.*DONE' "$out/$name.log" | tail -1)"
    fi
done
exit $status
