// Saving and loading the per-user data file for session histories of 10 to 10,000
// entries. The floor is a plain write (or read) of the same number of bytes to a file
// in the same folder, measured in the same iterations; "vs_floor" is the ratio. A save
// includes everything it does in use: the lock on the data folder, the check for
// changes saved by other processes, the snapshot, the text and the atomic replace.
#include "bench/BenchSupport.h"
#include "core/TolvoApp.h"

namespace
{
using tolvo::bench::Clock;
using tolvo::bench::secondsSince;

/** A history entry shaped like a real reply: eight chords on keys 60 upward and the
    service's explanation text. */
ChordBankResponse realisticEntry (int n)
{
    static const char* names[] = { "Dm9", "G13", "Cmaj9", "Fmaj7#11", "Bm7b5", "E7b9", "Am9", "A7sus4" };

    ChordBankResponse entry (0, {});
    entry.credits = 100 - (n % 100);
    entry.chords = std::make_shared<tolvo::ChordBank> ("dreamy neo-soul chords in D minor, take " + juce::String (n),
                                                       "sess-" + juce::String::toHexString (n * 7919).paddedLeft ('0', 8));
    entry.chords->model = "tolvo-chords-2";

    for (int i = 0; i < 8; ++i)
        entry.chords->addChord (Chord (names[i], { 50 + i, 53 + i, 57 + i, 60 + i, 64 + i }), 60 + i);

    entry.rawResponse = "Here are eight chords in D minor with a dreamy, late-night neo-soul feel. "
                        "Dm9 sets the mood with its open ninth; G13 lifts it with a bright thirteenth "
                        "before Cmaj9 settles on the relative major. Fmaj7#11 adds a touch of Lydian colour, "
                        "and the Bm7b5 to E7b9 turn leads back home through Am9. Finish on A7sus4 to keep the "
                        "loop open. Try a slow strum (about 30 ms) and a little velocity humanize. Take "
                        + juce::String (n) + ".";
    return entry;
}

void fillHistory (TolvoApp& app, int entries)
{
    const juce::ScopedLock sl (app.stateLock);
    app.chordBankHistory.clear();
    for (int i = 0; i < entries; ++i)
        app.chordBankHistory.push_back (realisticEntry (i));
}

juce::File floorFile() { return TolvoApp::getDataFile().getSiblingFile ("floor.bin"); }

void reportCounters (benchmark::State& state, double total, double floorTotal, int entries)
{
    tolvo::bench::reportPerEntry (state, total, floorTotal, entries);
    state.counters["bytes"] = (double) TolvoApp::getDataFile().getSize();
}

/** Fills the history with the given number of entries and saves it once, as both
    the save and the load start from a saved file. False, with the benchmark
    skipped, when the save failed. */
bool saveFilledHistory (benchmark::State& state, TolvoApp& app, int entries)
{
    fillHistory (app, entries);

    if (! app.save())
    {
        state.SkipWithError ("save failed");
        return false;
    }

    return true;
}

//==============================================================================
void BM_Save (benchmark::State& state)
{
    auto& app = TolvoApp::getInstance();
    const auto entries = (int) state.range (0);
    if (! saveFilledHistory (state, app, entries))
        return;

    juce::MemoryBlock sameBytes;
    TolvoApp::getDataFile().loadFileAsData (sameBytes);

    double total = 0, floorTotal = 0;

    const auto history = app.getHistorySnapshot();
    size_t toggled = 0;

    for (auto _ : state)
    {
        // Each save follows a change of one favourite mark, as after a click in the
        // library; the entries themselves stay as they are once stored.
        auto& chord = history[toggled++ % history.size()].chords->chords[0];
        chord.favorited = ! chord.favorited;

        auto start = Clock::now();
        benchmark::DoNotOptimize (app.save());
        const auto took = secondsSince (start);
        total += took;
        state.SetIterationTime (took);

        // The floor: the same bytes written to a file and flushed, as the save does.
        start = Clock::now();
        {
            floorFile().deleteFile();
            juce::FileOutputStream out (floorFile());
            out.write (sameBytes.getData(), sameBytes.getSize());
            out.flush();
        }
        floorTotal += secondsSince (start);
    }

    reportCounters (state, total, floorTotal, entries);
}

void BM_Load (benchmark::State& state)
{
    auto& app = TolvoApp::getInstance();
    const auto entries = (int) state.range (0);
    if (! saveFilledHistory (state, app, entries))
        return;

    const auto file = TolvoApp::getDataFile();
    double total = 0, floorTotal = 0;

    for (auto _ : state)
    {
        // The reader: the file's text, parsed and applied to the fields.
        auto start = Clock::now();
        {
            juce::FileInputStream in (file);
            app.fromJSON (juce::JSON::parse (in.readEntireStreamAsString()));
        }
        const auto took = secondsSince (start);
        total += took;
        state.SetIterationTime (took);

        // The floor: the same file's bytes read whole.
        start = Clock::now();
        {
            juce::MemoryBlock bytes;
            file.loadFileAsData (bytes);
            benchmark::DoNotOptimize (bytes.getData());
        }
        floorTotal += secondsSince (start);
    }

    if (app.getHistorySize() != (size_t) entries)
        state.SkipWithError ("the history did not read back whole");

    reportCounters (state, total, floorTotal, entries);
}

BENCHMARK (BM_Save)->Arg (10)->Arg (100)->Arg (1000)->Arg (10000)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Load)->Arg (10)->Arg (100)->Arg (1000)->Arg (10000)->UseManualTime()->Unit (benchmark::kMicrosecond);
} // namespace

int main (int argc, char** argv)
{
    return tolvo::bench::runInPrivateHome (argc, argv);
}
