// Opening the session history view and the chord library with 50 and 5,000
// history entries: building every row and laying the popup out once, as the
// overlay does. The floor is a plain component holding the same number of
// juce::Label rows (two per entry for the history view, one for the library),
// built and laid out in the same iterations; "vs_floor" is the ratio and
// "ns_per_entry" should stay flat from 50 to 5,000 entries (linear growth).
#include "core/TolvoApp.h"
#include "processor/OrvatolvoAudioProcessor.h"
#include "ui/popups/ChordLibrary.h"
#include "ui/popups/ViewHistoryComponent.h"
#include "ui/style/CustomLookAndFeel.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

namespace
{
using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

ChordBankResponse realisticEntry (int n)
{
    ChordBankResponse entry;
    entry.statusCode = n % 10 == 9 ? ChordBankResponse::noSuccess : ChordBankResponse::success;
    entry.chords = std::make_shared<tolvo::ChordBank> ("dreamy neo-soul chords in D minor, take " + juce::String (n), "sess");
    for (int i = 0; i < 8; ++i)
        entry.chords->addChord (Chord ("Dm9", { 50 + i, 53 + i, 57 + i, 60 + i }), 60 + i);
    entry.rawResponse = "Here are eight chords in D minor with a dreamy, late-night neo-soul feel. Dm9 sets the mood with "
                        "its open ninth; G13 lifts it with a bright thirteenth before Cmaj9 settles on the relative major. "
                        "Take " + juce::String (n) + ".";
    return entry;
}

void fillHistory (int entries)
{
    auto& app = TolvoApp::getInstance();
    app.ensureLoaded();
    const juce::ScopedLock sl (app.stateLock);
    app.chordBankHistory.clear();
    for (int i = 0; i < entries; ++i)
        app.chordBankHistory.push_back (realisticEntry (i));
}

/** The floor: a list of plain labels, one per row, stacked and laid out. */
double buildPlainRows (int rows)
{
    const auto start = Clock::now();
    juce::Component list;
    std::vector<std::unique_ptr<juce::Label>> labels;
    labels.reserve ((size_t) rows);
    for (int i = 0; i < rows; ++i)
    {
        labels.push_back (std::make_unique<juce::Label> (juce::String(), "Row " + juce::String (i)));
        list.addAndMakeVisible (*labels.back());
    }
    list.setSize (600, rows * 40);
    for (int i = 0; i < rows; ++i)
        labels[(size_t) i]->setBounds (0, i * 40, 600, 40);
    return secondsSince (start);
}

void report (benchmark::State& state, double total, double floorTotal, int entries)
{
    const auto iterations = (double) state.iterations();
    state.counters["ns_per_entry"] = total / iterations / entries * 1e9;
    state.counters["floor_ns_per_entry"] = floorTotal / iterations / entries * 1e9;
    state.counters["vs_floor"] = floorTotal > 0 ? total / floorTotal : 0.0;
}

//==============================================================================
void BM_OpenHistoryView (benchmark::State& state)
{
    const auto entries = (int) state.range (0);
    fillHistory (entries);
    OrvatolvoAudioProcessor processor;

    double total = 0, floorTotal = 0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        {
            ViewHistoryComponent view (processor);
            view.setBounds (0, 0, 680, 560);
            benchmark::DoNotOptimize (view.historyList.getHeight());
        }
        const auto elapsed = secondsSince (start);
        total += elapsed;
        floorTotal += buildPlainRows (2 * entries);
        state.SetIterationTime (elapsed);
    }
    report (state, total, floorTotal, entries);
}

void BM_OpenChordLibrary (benchmark::State& state)
{
    const auto entries = (int) state.range (0);
    fillHistory (entries);
    OrvatolvoAudioProcessor processor;

    double total = 0, floorTotal = 0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        {
            tolvo::ChordLibrary library (processor);
            library.setBounds (0, 0, 830, 733);
            benchmark::DoNotOptimize (library.historyRowsList.getHeight());
        }
        const auto elapsed = secondsSince (start);
        total += elapsed;
        floorTotal += buildPlainRows (entries);
        state.SetIterationTime (elapsed);
    }
    report (state, total, floorTotal, entries);
}

BENCHMARK (BM_OpenHistoryView)->Arg (50)->Arg (5000)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_OpenChordLibrary)->Arg (50)->Arg (5000)->UseManualTime()->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    // A private folder for the data file, so the real user's file is never touched.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("tolvo-bench", "", false);
    folder.createDirectory();
    ::setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        (void) CustomLookAndFeel::getInstance();
        benchmark::Initialize (&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }

    folder.deleteRecursively();
    return result;
}
