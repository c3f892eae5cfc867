// Opening the session history view and the chord library with 50 and 5,000
// history entries: building every row and laying the popup out once, as the
// overlay does. The floor is a plain component holding the same number of
// juce::Label rows (two per entry for the history view, one for the library),
// built and laid out in the same iterations; "vs_floor" is the ratio and
// "ns_per_entry" should stay flat from 50 to 5,000 entries (linear growth).
#include "bench/BenchSupport.h"
#include "core/TolvoApp.h"
#include "processor/OrvatolvoAudioProcessor.h"
#include "ui/popups/ChordLibrary.h"
#include "ui/popups/ViewHistoryComponent.h"
#include "ui/style/CustomLookAndFeel.h"

namespace
{
using tolvo::bench::Clock;
using tolvo::bench::secondsSince;

ChordBankResponse realisticEntry (int n)
{
    ChordBankResponse entry;
    entry.statusCode = n % 10 == 9 ? ChordBankResponse::noSuccess : ChordBankResponse::success;
    entry.chords = std::make_shared<tolvo::ChordBank> ("dreamy neo-soul chords in D minor, take " + juce::String (n), "sess");
    for (int i = 0; i < 8; ++i)
        entry.chords->addChord (Chord ("Dm9", { 50 + i, 53 + i, 57 + i, 60 + i }), 60 + i);
    entry.rawResponse = "Here are eight chords in D minor with a dreamy, late-night neo-soul feel. Dm9 sets the mood with "
                        "its open ninth; G13 lifts it with a bright thirteenth before Cmaj9 settles on the relative major. "
                        "Take "
                        + juce::String (n) + ".";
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

//==============================================================================
/** Times building one Popup over the processor and laying it out at the given size,
    once per iteration, against the floor of floorRowsPerEntry plain rows per entry.
    listOf gives the popup's list, whose height is kept from being optimised away. */
template <typename Popup, typename ListOf>
void timeOpening (benchmark::State& state, int width, int height, int floorRowsPerEntry, ListOf listOf)
{
    const auto entries = (int) state.range (0);
    fillHistory (entries);
    OrvatolvoAudioProcessor processor;

    double total = 0, floorTotal = 0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        {
            Popup popup (processor);
            popup.setBounds (0, 0, width, height);
            benchmark::DoNotOptimize (listOf (popup).getHeight());
        }
        const auto elapsed = secondsSince (start);
        total += elapsed;
        floorTotal += buildPlainRows (floorRowsPerEntry * entries);
        state.SetIterationTime (elapsed);
    }
    tolvo::bench::reportPerEntry (state, total, floorTotal, entries);
}

void BM_OpenHistoryView (benchmark::State& state)
{
    timeOpening<ViewHistoryComponent> (state, 680, 560, 2,
                                       [] (ViewHistoryComponent& view) -> juce::Component& { return view.historyList; });
}

void BM_OpenChordLibrary (benchmark::State& state)
{
    timeOpening<tolvo::ChordLibrary> (state, 830, 733, 1,
                                      [] (tolvo::ChordLibrary& library) -> juce::Component& { return library.historyRowsList; });
}

BENCHMARK (BM_OpenHistoryView)->Arg (50)->Arg (5000)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_OpenChordLibrary)->Arg (50)->Arg (5000)->UseManualTime()->Unit (benchmark::kMillisecond);

/** JUCE's GUI and the shared look-and-feel, which the popups need, for the whole run. */
struct GuiEnvironment
{
    GuiEnvironment() { (void) CustomLookAndFeel::getInstance(); }

    juce::ScopedJuceInitialiser_GUI gui;
};
} // namespace

int main (int argc, char** argv)
{
    return tolvo::bench::runInPrivateHome<GuiEnvironment> (argc, argv);
}
