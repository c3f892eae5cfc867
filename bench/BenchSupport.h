// What the benchmark programs share: the clock, the counters that compare a
// measurement with its floor, and a main that runs them in a private per-user
// folder.
#pragma once

#include "tests/PrivateHome.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <iostream>

namespace tolvo::bench
{
using Clock = std::chrono::steady_clock;

inline double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

/** Sets ns_per_entry, floor_ns_per_entry and vs_floor from the seconds that all
    iterations took, for a measurement over the given number of entries. */
inline void reportPerEntry (benchmark::State& state, double total, double floorTotal, int entries)
{
    const auto iterations = (double) state.iterations();
    state.counters["ns_per_entry"] = total / iterations / entries * 1e9;
    state.counters["floor_ns_per_entry"] = floorTotal / iterations / entries * 1e9;
    state.counters["vs_floor"] = floorTotal > 0 ? total / floorTotal : 0.0;
}

/** What a program needs around its benchmarks besides the private folder: nothing. */
struct NoEnvironment
{
};

/** Runs the benchmarks the command line asks for with the per-user files in a new
    private folder, so the real user's data file is never touched, and deletes the
    folder afterwards. An Environment (e.g. JUCE's GUI) lives for the whole run,
    inside the folder's lifetime. Returns main's exit code. */
template <typename Environment = NoEnvironment>
int runInPrivateHome (int argc, char** argv)
{
    const auto home = tolvo::test::usePrivateHome ("tolvo-bench");
    if (home == juce::File())
    {
        std::cerr << "cannot create a private per-user folder\n";
        return 1;
    }

    {
        Environment environment;
        juce::ignoreUnused (environment);
        benchmark::Initialize (&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }

    home.deleteRecursively();
    return 0;
}
} // namespace tolvo::bench
