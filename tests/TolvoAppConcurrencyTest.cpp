// The application object under concurrent use, as a host drives it: host threads
// saving and restoring state, the message thread taking replies and changing the
// token, an audio thread counting triggers, a host thread switching the language
// and a start-up job sending telemetry. Run under ThreadSanitizer in CI.
#include "core/TolvoApp.h"
#include "TestUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
juce::File dataFile() { return tolvo::test::userDataFolder().getChildFile ("orva-tolvo").getChildFile ("data.json"); }

/** A history reply whose balance equals the number of entries after it is added, so a
    file whose "credits" differs from its history length was written from a torn copy. */
ChordBankResponse replyNumber (int n)
{
    ChordBankResponse reply (0, {});
    reply.credits = n;
    reply.rawResponse = "reply " + juce::String (n);
    reply.chords = std::make_shared<tolvo::ChordBank> ("bank " + juce::String (n), "s-" + juce::String (n));
    reply.chords->addChord (Chord ("C", { 60, 64, 67 }), 60);
    return reply;
}

/** True when the file is one whole snapshot: parseable, its balance matching its history
    (both change in one step), its token no older than the entry before the last. */
bool isConsistent (const juce::var& saved, juce::String& why)
{
    if (! saved.isObject())
    {
        why = "not an object";
        return false;
    }

    const auto history = saved["chordBankHistory"].size();
    if ((int) saved["credits"] != history)
    {
        why = "credits " + saved["credits"].toString() + " with " + juce::String (history) + " entries";
        return false;
    }

    const auto tokenNumber = saved["apiToken"].toString().fromFirstOccurrenceOf ("token-", false, false).getIntValue();
    if (tokenNumber != history && tokenNumber != history - 1)
    {
        why = "token " + saved["apiToken"].toString() + " with " + juce::String (history) + " entries";
        return false;
    }

    return true;
}
} // namespace

TEST (TolvoAppConcurrency, SavesWriteConsistentSnapshotsWhileEveryThreadWorks)
{
    // Requests go to a closed port and fail at once; only their hand-overs matter here.
    TolvoApp::useServiceAddresses ("http://127.0.0.1:1/api", "http://127.0.0.1:1/api/v1/login");
    auto& app = TolvoApp::getInstance();
    {
        const juce::ScopedLock sl (app.stateLock);
        app.apiToken = "token-0";
    }
    ASSERT_TRUE (app.save());

    std::atomic<bool> stop { false };
    std::atomic<int> saves { 0 }, torn { 0 }, audioTriggers { 0 }, languageChanges { 0 }, restores { 0 };
    juce::String tornReason;
    std::mutex tornLock;

    std::vector<std::thread> threads;

    // Host threads: state requests (save when marked) and restores (history copies).
    for (int h = 0; h < 2; ++h)
        threads.emplace_back ([&, h] {
            while (! stop)
            {
                if (app.save())
                    ++saves;

                if (h == 0)
                {
                    juce::String why;
                    if (! isConsistent (juce::JSON::parse (dataFile().loadFileAsString()), why))
                    {
                        ++torn;
                        const std::lock_guard<std::mutex> sl (tornLock);
                        tornReason = why;
                    }
                }
                else
                {
                    const auto size = app.getHistorySize();
                    if (size > 0 && app.getHistoryEntry (size - 1).has_value()
                        && ! app.getHistorySnapshot().empty() && app.getPacksSnapshot().empty())
                        ++restores;
                }
            }
        });

    // The audio thread: lock-free counting only.
    threads.emplace_back ([&] {
        while (! stop)
        {
            app.countChordTrigger();
            ++audioTriggers;
        }
    });

    // A host thread constructing processors: language and host description.
    threads.emplace_back ([&] {
        const char* codes[] = { "de", "en", "fr", "ko" };
        for (int i = 0; ! stop; ++i)
        {
            app.setLanguage (codes[i % 4]);
            app.setPluginHostDesc ("Host " + juce::String (i));
            ++languageChanges;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    // A start-up job: telemetry (once) and pack refreshes that fail and may be tried again.
    threads.emplace_back ([&] {
        while (! stop)
        {
            app.sendTelemetry();
            app.loadPacks();
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
    });

    // The message thread: each reply grows the history and sets the balance to match
    // in one step, as the reply handler does; the token follows.
    int appended = 0;
    const auto end = juce::Time::getMillisecondCounterHiRes() + 1500.0;
    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        ++appended;
        app.handleChordBankResponse (replyNumber (appended), nullptr, nullptr);
        app.setApiToken ("token-" + juce::String (appended));
        tolvo::test::runMessageLoopFor (1);
    }

    stop = true;
    for (auto& t : threads)
        t.join();

    // The language events posted meanwhile, and the end of the last pack request (its
    // thread must not outlive the process's static objects).
    EXPECT_TRUE (tolvo::test::runMessageLoopUntil ([&app] { return ! app.packsLoading; }));
    tolvo::test::runMessageLoopFor (50);

    EXPECT_EQ (torn.load(), 0) << tornReason;
    EXPECT_GT (saves.load(), 0);
    EXPECT_GT (restores.load(), 0);
    EXPECT_GT (languageChanges.load(), 0);

    // Everything counted is in memory, and in the file after one more save.
    EXPECT_EQ (app.chordTriggerCount.load(), audioTriggers.load());
    EXPECT_EQ (app.getHistorySize(), (size_t) appended);

    ASSERT_TRUE (app.save());
    const auto saved = juce::JSON::parse (dataFile().loadFileAsString());
    juce::String why;
    EXPECT_TRUE (isConsistent (saved, why)) << why;
    EXPECT_EQ (saved["chordBankHistory"].size(), appended);
    EXPECT_EQ ((int) saved["chordTriggerCount"], audioTriggers.load());
    EXPECT_EQ ((int) saved["chordTriggerDeltaCount"], app.chordTriggerDeltaCount.load());
    EXPECT_EQ (saved["lang"].toString(), app.getLanguage());
    juce::LocalisedStrings::setCurrentMappings (nullptr);
}

TEST (TolvoAppConcurrency, RequestsStillWaitingWhenTheProcessEndsAreCancelledFirst)
{
    // A service that accepts connections and never answers; it stays open until the
    // process's static objects go, so the requests below are still waiting when the test ends.
    static juce::StreamingSocket silentService;
    ASSERT_TRUE (silentService.createListener (0, "127.0.0.1"));
    const auto base = "http://127.0.0.1:" + juce::String (silentService.getBoundPort()) + "/api";

    TolvoApp::useServiceAddresses (base, base + "/v1/login");
    auto& app = TolvoApp::getInstance();
    app.setApiToken ("token-of-a-test");
    app.getApiClient().setApiToken ("token-of-a-test");

    app.sendTelemetry();
    app.loadPacks();
    app.getApiClient().fetchConfig ([] (ConfigResponse) {});
    EXPECT_EQ (app.getApiClient().getNumRunningRequests(), 3);

    // JUCE's shutdown at the end of main cancels and joins these threads before the
    // static objects they use (the application object, JUCE's network lock) are
    // destroyed; a sanitizer or a crash at exit fails this test's process.
}
