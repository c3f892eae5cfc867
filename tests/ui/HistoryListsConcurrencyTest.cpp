// The session history and the packs while another instance of the plug-in writes
// the same data file: a host thread's state request saves, and each save takes in
// what the other writer added, while the message thread opens the history view and
// the library again and again and selects banks from both lists, and an audio
// thread plays the selected banks. Run under ThreadSanitizer this must report
// nothing, and every entry and pack of the other writer ends up in the lists.
#include "../ProcessorTestUtils.h"
#include "../TestUtils.h"
#include "UiTestSupport.h"

#include "core/DataFile.h"
#include "ui/popups/ChordLibrary.h"
#include "ui/popups/ViewHistoryComponent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tolvo::test;

namespace
{
ChordBankResponse entryOf (const juce::String& writer, int n)
{
    ChordBankResponse entry (n % 5 == 4 ? ChordBankResponse::noSuccess : ChordBankResponse::success, {});
    entry.credits = n;
    entry.rawResponse = "reply " + juce::String (n) + " of " + writer;
    entry.chords = makeBank ("bank " + juce::String (n) + " of " + writer, { { 60, { 60, 64, 67 } }, { 48, { 48, 52, 55 } } });
    entry.chords->sessionId = writer + "-" + juce::String (n);
    return entry;
}

ChordPack packOf (const juce::String& writer, int n)
{
    ChordPack pack;
    pack.packId = "pk-" + writer + "-" + juce::String (n);
    pack.name = "Pack " + juce::String (n) + " of " + writer;

    for (int b = 0; b < 3; ++b)
    {
        PackChordBank bank;
        bank.name = "Bank " + juce::String (b);
        bank.chords = { Chord ("I", { 48 + b, 52 + b, 55 + b }) };
        pack.chord_banks.push_back (std::move (bank));
    }

    return pack;
}

/** Another instance saving into the same data file, as its save does: under the
    folder lock, it reads the file, adds its entry (and now and then a pack) and
    replaces the file. */
void writeAsAnotherInstance (int n)
{
    const auto file = TolvoApp::getDataFile();
    const tolvo::datafile::FolderLock folderLock (file.getParentDirectory(), 10000);
    ASSERT_TRUE (folderLock.isLocked());

    auto data = juce::JSON::parse (file.loadFileAsString());
    ASSERT_TRUE (data.isObject());
    data["chordBankHistory"].getArray()->add (entryOf ("other", n).toVar());

    if (n % 10 == 0)
        data["chord_packs"].getArray()->add (packOf ("other", n).toVar());

    ASSERT_TRUE (tolvo::datafile::replaceWithPrivateText (file, juce::JSON::toString (data)));
}
} // namespace

TEST (HistoryListsConcurrency, ViewsAndSelectionsReadTheListsWhileAHostSaveTakesInAnotherWritersEntries)
{
    // The processor's start-up job stays idle: nobody is signed in.
    auto& app = TolvoApp::getInstance();
    app.ensureLoaded();
    CustomLookAndFeel::getInstance(); // the popups' shared look-and-feel and its typeface

    for (int n = 0; n < 3; ++n)
    {
        const juce::ScopedLock sl (app.stateLock);
        app.chordBankHistory.push_back (entryOf ("here", n));
    }
    {
        const juce::ScopedLock sl (app.stateLock);
        app.chord_packs.push_back (packOf ("here", 0));
    }
    ASSERT_TRUE (app.save());

    OrvatolvoAudioProcessor processor;
    BlockRunner runner (processor, 48000.0, 256);
    processor.selectBankFromHistory (0);

    // The other instance adds entries until the message thread has done its rounds.
    constexpr int rounds = 24, mostOtherEntries = 200;
    std::atomic<bool> stop { false }, roundsDone { false };
    std::atomic<int> written { 0 }, blocks { 0 };

    std::thread otherWriter ([&] {
        for (int n = 0; n < mostOtherEntries && ! roundsDone.load(); ++n)
        {
            writeAsAnotherInstance (n);
            written.store (n + 1);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    });

    // The host asks for the state now and then, on a thread of its own: the processor
    // saves when the data changed (the audio thread's chord triggers mark it).
    std::thread host ([&] {
        juce::MemoryBlock state;

        while (! stop.load())
        {
            state.reset();
            processor.getStateInformation (state);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    });

    // The audio thread plays whatever bank is selected (counting triggers marks the data changed).
    std::thread audio ([&] {
        std::vector<juce::MidiMessage> on, off;

        for (int step = 0; ! stop.load(); ++step)
        {
            const auto key = step % 2 == 0 ? 60 : 48;
            on = { juce::MidiMessage::noteOn (1, key, (juce::uint8) 100) };
            off = { juce::MidiMessage::noteOff (1, key) };
            runner.run (256, on);
            runner.run (256, off);
            blocks.fetch_add (1);

            // Nearer a real block rate, which also keeps the log of played notes short.
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    // The message thread: the history view opens, the library lists its rows again and
    // opens packs (a new library now and then: its artwork makes it slow to build under
    // the sanitizer), and banks are selected from both lists.
    juce::Random random (7);
    int opened = 0;
    std::unique_ptr<tolvo::ChordLibrary> library;
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;

    while (opened < rounds && juce::Time::getMillisecondCounter() < deadline)
    {
        {
            ViewHistoryComponent view (processor);
            view.setSize (ViewHistoryComponent::popupWidth, ViewHistoryComponent::popupHeight);
        }

        if (opened % 8 == 0)
        {
            library = std::make_unique<tolvo::ChordLibrary> (processor);
            library->setBounds (0, 0, 830, 733);
        }

        library->loadHistoryRows();
        library->openPack ("pk-here-0");
        library->loadPackRows ("pk-other-" + juce::String (random.nextInt (juce::jmax (1, written.load() / 10)) * 10));

        processor.selectBankFromHistory ((uint64_t) random.nextInt (3 + written.load()));
        processor.selectBankFromPack ((uint64_t) random.nextInt (3), (uint64_t) random.nextInt (3));
        ++opened;
        runMessageLoopFor (1);
    }

    roundsDone = true;
    otherWriter.join();
    const auto otherEntries = written.load();

    // A save after the other writer's last file takes in the rest; then everything stops.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return app.getHistorySize() == (size_t) (3 + otherEntries); }, 20000));
    stop = true;
    host.join();
    audio.join();
    runMessageLoopFor (20);
    EXPECT_GT (blocks.load(), 10);

    // Every entry and pack of the other writer was taken in, each once, and the views list them all.
    EXPECT_EQ (app.getHistorySize(), (size_t) (3 + otherEntries));
    EXPECT_EQ (app.getPacksSnapshot().size(), (size_t) (1 + (otherEntries + 9) / 10));

    ViewHistoryComponent view (processor);
    EXPECT_EQ (view.rows.size(), (size_t) (2 * (3 + otherEntries)));

    library = std::make_unique<tolvo::ChordLibrary> (processor);
    EXPECT_EQ (library->historyRows.size(), (size_t) (3 + otherEntries - otherEntries / 5));
    library->loadPackRows ("pk-other-" + juce::String ((otherEntries - 1) / 10 * 10));
    EXPECT_EQ (library->packRows.size(), 3u);
}
