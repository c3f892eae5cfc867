// Several processes sharing one data file, as two hosts (or a host that runs
// plug-ins in separate processes) do: tolvo-session runs as separate processes
// against the stand-in service with one shared per-user folder, and every bank
// that was generated (and paid for) must be in the history afterwards.
#include "host/HostTestSupport.h"

#include "TestUtils.h"
#include "tools/host/ChordBankFile.h"

#include <set>

namespace tolvo::host::test
{
TEST (HostDataFile, ConcurrentSessionsInSeparateProcessesKeepEveryBank)
{
    if (! standInProgram().existsAsFile() || ! sessionProgram().existsAsFile())
        GTEST_SKIP() << "tolvo-standin or tolvo-session is not built";

    StandInProcess service;
    const auto port = freeLoopbackPort();
    ASSERT_TRUE (service.start (port));

    // One bank first, so every later process starts from a file that already holds one.
    {
        juce::ChildProcess first;
        ASSERT_TRUE (startSession (first, port, "warm jazz chords"));
        const auto output = first.readAllProcessOutput();
        ASSERT_TRUE (first.waitForProcessToFinish (30000));
        ASSERT_EQ (first.getExitCode(), 0u) << output;
    }

    // Then three at once, each reading the file once and saving its own history.
    constexpr int concurrent = 3;
    juce::OwnedArray<juce::ChildProcess> processes;

    for (int i = 0; i < concurrent; ++i)
        ASSERT_TRUE (startSession (*processes.add (new juce::ChildProcess()), port, "dark techno stabs, take " + juce::String (i)));

    juce::String outputs;

    for (auto* process : processes)
    {
        outputs << process->readAllProcessOutput();
        ASSERT_TRUE (process->waitForProcessToFinish (60000));
        EXPECT_EQ (process->getExitCode(), 0u) << outputs;
    }

    service.stop();

    const auto dataFile = tolvo::test::userDataFolder().getChildFile ("orva-tolvo/data.json");
    const auto saved = juce::JSON::parse (dataFile.loadFileAsString());
    const auto* history = saved["chordBankHistory"].getArray();
    ASSERT_NE (history, nullptr) << dataFile.loadFileAsString();

    std::set<juce::String> names;

    for (const auto& entry : *history)
        names.insert (entry["chords"]["name"].toString());

    EXPECT_EQ (history->size(), 1 + concurrent) << outputs;
    EXPECT_EQ (names.size(), (size_t) (1 + concurrent)) << "every bank once";
    EXPECT_EQ (names.count ("warm jazz chords"), 1u);

    for (int i = 0; i < concurrent; ++i)
        EXPECT_EQ (names.count ("dark techno stabs, take " + juce::String (i)), 1u) << i;
}
} // namespace tolvo::host::test

namespace tolvo::host::test
{
// The harness reads the data file that a plug-in (or anyone) wrote: text nested
// deep enough to overflow JUCE's recursive parser, or numbers it cannot read,
// read as no history instead of ending the host.
TEST (HostDataFile, HostileDataFileReadsAsNoHistory)
{
    const auto file = tolvo::test::userDataFolder().getNonexistentChildFile ("hostile", ".json");

    for (const auto& text : { "{\"chordBankHistory\":" + juce::String::repeatedString ("[", 200000),
                              juce::String ("{\"chordBankHistory\":[{\"chords\":{\"chords\":[{\"notes\":[1")
                                  + juce::String::repeatedString ("9", 5000) + "]}]}}]}" })
    {
        ASSERT_TRUE (file.replaceWithText (text));
        EXPECT_TRUE (ChordBankFile::readHistory (file).empty());
    }
}
} // namespace tolvo::host::test
