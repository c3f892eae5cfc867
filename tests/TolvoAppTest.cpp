// The application object outside the network: one instance per process, language
// switching and its event, file logging, the trigger counters, the version check and
// that destruction never writes the data file.
#include "core/TolvoApp.h"
#include "TestUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// Both helpers resolve under tolvo::test::userDataFolder(); the tests below expect the application
// object to read data.json from the first folder and to write its log file into the second.
juce::File dataFile() { return tolvo::test::userDataFolder().getChildFile ("orva-tolvo").getChildFile ("data.json"); }
juce::File logFolder() { return tolvo::test::userDataFolder().getChildFile ("orva-tolvo-logs"); }

// ASSERT_TRUE is allowed only in a function returning void, so this helper returns nothing; a
// failed assertion ends only this helper, not the calling test.
void writeDataFile (const juce::String& text)
{
    // The parent folder is created first so that replaceWithText has a directory to write the file
    // into.
    ASSERT_TRUE (dataFile().getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (dataFile().replaceWithText (text));
}
} // namespace

TEST (TolvoApp, IsOneInstanceEvenWhenFirstAskedForOnSeveralThreads)
{
    // Each thread writes only its own slot; after every join, all four slots must hold the same
    // address the main thread gets.
    std::atomic<TolvoApp*> seen[4] {};
    std::vector<std::unique_ptr<std::thread>> threads;

    for (auto& slot : seen)
        threads.push_back (std::make_unique<std::thread> ([&slot] { slot = &TolvoApp::getInstance(); }));

    for (auto& t : threads)
        t->join();

    for (auto& slot : seen)
        EXPECT_EQ (slot.load(), &TolvoApp::getInstance());
}

//==============================================================================
TEST (TolvoApp, SetLanguageInstallsTranslationsAndAnnouncesEveryCode)
{
    auto& app = TolvoApp::getInstance();
    juce::StringArray announced;
    // Every code passed to the event is appended in arrival order, so the final check covers both
    // which languages were announced and their sequence.
    auto token = app.languageEvent.addListener ([&announced] (juce::String code) { announced.add (code); });

    app.setLanguage ("de");
    EXPECT_EQ (app.lang, "de");
    EXPECT_TRUE (app.dirty);
    EXPECT_EQ (juce::translate ("Settings"), "Einstellungen");

    // Cleared here so the next check proves that a language with no translation row still marks
    // the data changed.
    app.dirty = false;
    app.setLanguage ("ko"); // no such row: stored and announced, the German text stays
    EXPECT_EQ (app.getLanguage(), "ko");
    EXPECT_TRUE (app.dirty);
    EXPECT_EQ (juce::translate ("Settings"), "Einstellungen");

    app.setLanguage ("en");
    EXPECT_EQ (juce::translate ("Settings"), "Settings");

    // Unlike "ko", this code does install a translation, so "Settings" no longer comes back in
    // English.
    app.setLanguage ("kr");
    EXPECT_NE (juce::translate ("Settings"), "Settings");

    EXPECT_EQ (announced, juce::StringArray ({ "de", "ko", "en", "kr" }));
    // Clears the installed mappings so that later tests calling juce::translate get untranslated
    // text.
    juce::LocalisedStrings::setCurrentMappings (nullptr);
}

TEST (TolvoApp, LanguageEventFromAnotherThreadArrivesOnTheMessageThread)
{
    auto& app = TolvoApp::getInstance();
    std::atomic<int> calls { 0 };
    std::atomic<bool> onMessageThread { false };
    juce::String received;

    auto token = app.languageEvent.addListener ([&] (juce::String code) {
        onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
        received = code;
        ++calls;
    });

    // setLanguage runs on a thread that is not the message thread, and that thread is joined
    // before any message loop runs.
    std::thread hostThread ([&app] { app.setLanguage ("fr"); });
    hostThread.join();

    EXPECT_EQ (calls.load(), 0) << "not delivered on the host thread";
    // Only running the message loop delivers the call, which shows the event was posted to the
    // message thread rather than called directly.
    ASSERT_TRUE (tolvo::test::runMessageLoopUntil ([&] { return calls.load() == 1; }));
    EXPECT_TRUE (onMessageThread);
    EXPECT_EQ (received, "fr");
    juce::LocalisedStrings::setCurrentMappings (nullptr);
}

//==============================================================================
TEST (TolvoApp, FileLoggingOnWritesOneDateStampedFile)
{
    // The token is put in the file so that the check on the log text can show it is never written
    // to the log.
    writeDataFile (R"({ "fileLoggingEnabled": true, "apiToken": "tok-in-file" })");
    auto& app = TolvoApp::getInstance();

    ASSERT_NE (app.fileLogger, nullptr);
    EXPECT_EQ (juce::Logger::getCurrentLogger(), app.fileLogger.get());

    // The search lists files only, not recursively; exactly one log file is expected.
    const auto files = logFolder().findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no);
    ASSERT_EQ (files.size(), 1);
    EXPECT_TRUE (files[0].getFileName().startsWith ("tolvo-plugin"));
    EXPECT_EQ (files[0].getFileExtension(), ".log");

    juce::Logger::writeToLog ("a line for the file");
    const auto text = files[0].loadFileAsString();
    EXPECT_TRUE (text.contains ("Orva Tolvo Plugin Logs"));
    EXPECT_TRUE (text.contains ("a line for the file"));
    EXPECT_FALSE (text.contains ("tok-in-file"));
}

TEST (TolvoApp, FileLoggingOffWritesNothingForLogging)
{
    writeDataFile (R"({ "fileLoggingEnabled": false })");
    auto& app = TolvoApp::getInstance();

    juce::Logger::writeToLog ("a line for nobody");
    EXPECT_EQ (app.fileLogger, nullptr);
    // With logging off, the log folder is not even created.
    EXPECT_FALSE (logFolder().exists());
}

//==============================================================================
TEST (TolvoApp, ChordTriggersCountBothCountersAndMarkTheDataChanged)
{
    auto& app = TolvoApp::getInstance();
    // Reset so that the check on dirty shows that countChordTrigger sets it.
    app.dirty = false;

    for (int i = 0; i < 3; ++i)
        app.countChordTrigger();

    EXPECT_EQ (app.chordTriggerCount.load(), 3);
    EXPECT_EQ (app.chordTriggerDeltaCount.load(), 3);
    EXPECT_TRUE (app.dirty);
}

TEST (TolvoApp, DestructionNeverSaves)
{
    // The child process builds the object, changes data and ends; its static
    // destruction must not write the data file.
    EXPECT_EXIT (
        {
            auto& app = TolvoApp::getInstance();
            app.setApiToken ("unsaved");
            app.dirty = true;
            std::exit (0);
        },
        ::testing::ExitedWithCode (0), "");

    // Checked in the parent process after the child has exited, so any write made during the
    // child's static destruction would be on disk by now.
    EXPECT_FALSE (dataFile().exists());
}

//==============================================================================
TEST (VersionCheck, ComparesTheFirstThreeNumericFields)
{
    struct Case
    {
        const char* current;
        const char* latest;
        bool newer;
    };

    const Case cases[] = {
        { "1.6.0", "1.6.1", true },
        { "1.6.0", "1.10.0", true },
        { "1.6.0", "2", true },
        { "1.6.0", "1.6", false },
        { "1.6.0", "1.6.0", false },
        { "1.6.0", "1.6.0.1", false },
        { "1.6.0", "1.5.9", false },
        { "1.6.0", "no digits", false },
        { "1.6.0", "", false },
        { "1.6.0", "1.6.1beta", true },
        { "1.6.0", "99999999999999999999.0.0", true },
        { "", "0.0.1", true },
    };

    // The pair is added to the failure message so that a failing row names itself.
    for (const auto& c : cases)
        EXPECT_EQ (isNewerVersion (c.current, c.latest), c.newer) << c.current << " -> " << c.latest;
}
