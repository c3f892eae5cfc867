# Shared by the run and test scripts: where the build trees live and how the
# main tree is configured and built.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="$(nproc)"
# Lets build trees in different checkouts share compiler-cache entries.
export CCACHE_BASEDIR="$ROOT"

configure_and_build_main() {
    cmake -S "$ROOT" -B "$ROOT/build/main" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTOLVO_BUILD_TESTS=ON -DTOLVO_BUILD_TOOLS=ON -DTOLVO_BUILD_BENCH=ON > /dev/null
    cmake --build "$ROOT/build/main" --parallel "$JOBS"
}
