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

    constexpr int otherEntries = 120;
    std::atomic<bool> stop { false };
    std::atomic<int> written { 0 }, saves { 0 }, blocks { 0 };

    // The other instance.
    std::thread otherWriter ([&] {
        for (int n = 0; n < otherEntries; ++n)
        {
            writeAsAnotherInstance (n);
            written.store (n + 1);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    // The host asking for the state (a save, as chords were played), as hosts do on their own threads.
    std::thread host ([&] {
        juce::MemoryBlock state;

        while (! stop.load())
        {
            state.reset();
            processor.getStateInformation (state);

            if (app.save())
                saves.fetch_add (1);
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
        }
    });

    // The message thread: the history view and the library open, list their rows,
    // open a pack, and select banks from both lists.
    juce::Random random (7);
    int opened = 0;
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;

    while (written.load() < otherEntries && juce::Time::getMillisecondCounter() < deadline)
    {
        {
            ViewHistoryComponent view (processor);
            view.setSize (ViewHistoryComponent::popupWidth, ViewHistoryComponent::popupHeight);
        }
        {
            tolvo::ChordLibrary library (processor);
            library.setBounds (0, 0, 830, 733);
            library.loadHistoryRows();
            library.openPack ("pk-here-0");
            library.loadPackRows ("pk-other-" + juce::String (random.nextInt (otherEntries / 10) * 10));
        }

        processor.selectBankFromHistory ((uint64_t) random.nextInt (8));
        processor.selectBankFromPack ((uint64_t) random.nextInt (3), (uint64_t) random.nextInt (3));
        ++opened;
        runMessageLoopFor (1);
    }

    otherWriter.join();

    // One more save after the other writer's last file, then everything stops.
    const auto savesBefore = saves.load();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return saves.load() > savesBefore + 1; }, 20000));
    stop = true;
    host.join();
    audio.join();
    runMessageLoopFor (20);

    EXPECT_GT (opened, 10);
    EXPECT_GT (blocks.load(), 10);

    // Every entry and pack of the other writer was taken in, each once, and the views list them all.
    EXPECT_EQ (app.getHistorySize(), (size_t) (3 + otherEntries));
    EXPECT_EQ (app.getPacksSnapshot().size(), (size_t) (1 + otherEntries / 10));

    ViewHistoryComponent view (processor);
    EXPECT_EQ (view.rows.size(), (size_t) (2 * (3 + otherEntries)));

    tolvo::ChordLibrary library (processor);
    EXPECT_EQ (library.historyRows.size(), (size_t) (3 + otherEntries - otherEntries / 5));
    library.loadPackRows ("pk-other-" + juce::String (otherEntries - 10));
    EXPECT_EQ (library.packRows.size(), 3u);
}
