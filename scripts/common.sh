# Shared by the run and test scripts: where the build trees live and how the
# test, user and sanitizer trees are configured and built.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="$(nproc)"
# Lets build trees in different checkouts share compiler-cache entries.
export CCACHE_BASEDIR="$ROOT"

# The two configurations of the plug-in, tools and tests (RelWithDebInfo):
#   build/main, the test build: JUCE's leak detector and assertion log on
#     (TOLVO_JUCE_CHECKS), so a leaked JUCE object or a failed JUCE assertion
#     shows on standard error, where the host-harness tests look for them;
#   build/run, the build that goes to users (scripts/run.sh): the checks off,
#     as the project's default configuration has them, and no tests or
#     benchmarks; run.sh builds only the targets of the main job.
# Each function only configures; extra arguments go to CMake. A separate tree
# for each keeps either from recompiling JUCE whenever the other one runs.
configure_test_tree() {
    cmake -S "$ROOT" -B "$ROOT/build/main" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVO_JUCE_CHECKS=ON \
        -DTOLVO_BUILD_TESTS=ON -DTOLVO_BUILD_TOOLS=ON -DTOLVO_BUILD_BENCH=ON "$@" > /dev/null
}

configure_user_tree() {
    cmake -S "$ROOT" -B "$ROOT/build/run" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVO_JUCE_CHECKS=OFF \
        -DTOLVO_BUILD_TESTS=OFF -DTOLVO_BUILD_TOOLS=ON -DTOLVO_BUILD_BENCH=OFF "$@" > /dev/null
}

# The test build, all of it.
configure_and_build_main() {
    configure_test_tree && cmake --build "$ROOT/build/main" --parallel "$JOBS"
}

# configure_sanitizer_tree NAME SANITIZERS [CMAKE_ARGS...]
# A tree of build/NAME whose every target is built with -fsanitize=SANITIZERS,
# at -O1 with line tables only: enough for the sanitizers' stack traces, quick
# enough for them to run, and much cheaper to compile than -O2 with full debug
# information. CC and CXX choose the compiler (the fuzzers need clang). No
# benchmarks; the caller builds only the targets it runs (tolvo_test_programs,
# tolvo_fuzzers). JUCE's leak detector and assertion log are on, as in the
# test build.
configure_sanitizer_tree() {
    local tree="$ROOT/build/$1" sanitizers="$2"
    shift 2
    local flags="-O1 -g1 -DNDEBUG"
    if [[ "${CXX:-}" == clang* ]]; then flags="-O1 -gline-tables-only -DNDEBUG"; fi
    cmake -S "$ROOT" -B "$tree" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
        -DTOLVO_SANITIZE="$sanitizers" -DTOLVO_JUCE_CHECKS=ON -DTOLVO_BUILD_BENCH=OFF "$@" > /dev/null
}

# The tree of the address and undefined-behaviour sanitizers: clang, with the
# fuzzers' coverage instrumentation in the library, so that one JUCE build
# serves both the sanitized test programs and the libFuzzer targets.
configure_address_sanitizer_tree() {
    CC=clang CXX=clang++ configure_sanitizer_tree asan address,undefined -DTOLVO_BUILD_FUZZ=ON
}

# The sanitizers' settings; the suppressions are for reports inside JUCE only.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$ROOT/tests/sanitizers/ubsan.supp"
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$ROOT/tests/sanitizers/lsan.supp"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$ROOT/tests/sanitizers/tsan.supp"
