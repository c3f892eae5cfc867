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
namespace
{
    int freeLoopbackPort()
    {
        juce::StreamingSocket socket;

        if (! socket.createListener (0, "127.0.0.1"))
            return 0;

        return socket.getBoundPort();
    }

    bool acceptsConnections (int port)
    {
        juce::StreamingSocket socket;
        return socket.connect ("127.0.0.1", port, 200);
    }
} // namespace

TEST (HostDataFile, ConcurrentSessionsInSeparateProcessesKeepEveryBank)
{
    const juce::File binaries (TOLVO_BINARY_DIR);
    const auto standin = binaries.getChildFile ("tools/standin/tolvo-standin");
    const auto session = binaries.getChildFile ("tools/session/tolvo-session");
    const auto config = juce::File (TOLVO_SOURCE_DIR).getChildFile ("tools/standin/standin-config.json");

    if (! standin.existsAsFile() || ! session.existsAsFile())
        GTEST_SKIP() << "tolvo-standin or tolvo-session is not built";

    const auto account = juce::JSON::parse (config.loadFileAsString())["accounts"][0];
    ASSERT_TRUE (account.isObject());

    const auto port = freeLoopbackPort();
    ASSERT_GT (port, 0);

    juce::ChildProcess service;
    ASSERT_TRUE (service.start (juce::StringArray { standin.getFullPathName(), "--config", config.getFullPathName(),
                                                    "--port", juce::String (port) },
                                0));
    ASSERT_TRUE (tolvo::test::runMessageLoopUntil ([port] { return acceptsConnections (port); }, 10000));

    const auto passwordFile = tolvo::test::userDataFolder().getNonexistentChildFile ("password", ".txt");
    ASSERT_TRUE (passwordFile.replaceWithText (account["password"].toString()));
    const auto base = "http://127.0.0.1:" + juce::String (port) + "/api";

    const auto startSession = [&] (juce::ChildProcess& process, const juce::String& prompt)
    {
        return process.start (juce::StringArray { session.getFullPathName(), "--user", account["username"].toString(),
                                                  "--password-file", passwordFile.getFullPathName(), "--prompt", prompt,
                                                  "--service-url", base, "--login-url", base + "/v1/login" });
    };

    // One bank first, so every later process starts from a file that already holds one.
    {
        juce::ChildProcess first;
        ASSERT_TRUE (startSession (first, "warm jazz chords"));
        const auto output = first.readAllProcessOutput();
        ASSERT_TRUE (first.waitForProcessToFinish (30000));
        ASSERT_EQ (first.getExitCode(), 0u) << output;
    }

    // Then three at once, each reading the file once and saving its own history.
    constexpr int concurrent = 3;
    juce::OwnedArray<juce::ChildProcess> processes;

    for (int i = 0; i < concurrent; ++i)
        ASSERT_TRUE (startSession (*processes.add (new juce::ChildProcess()), "dark techno stabs, take " + juce::String (i)));

    juce::String outputs;

    for (auto* process : processes)
    {
        outputs << process->readAllProcessOutput();
        ASSERT_TRUE (process->waitForProcessToFinish (60000));
        EXPECT_EQ (process->getExitCode(), 0u) << outputs;
    }

    service.kill();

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
