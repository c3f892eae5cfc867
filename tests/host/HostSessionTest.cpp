// The whole road of a bank: signed in and generated through the system's own
// client against the stand-in service (tolvo-session and tolvo-standin run as
// processes), stored in the data file, then played by the built plug-in.
#include "host/HostTestSupport.h"

#include "TestUtils.h"
#include "tools/host/ChordBankFile.h"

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

TEST (HostSession, BankGeneratedThroughTheStandInPlaysInTheHost)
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
    juce::ChildProcess generate;
    ASSERT_TRUE (generate.start (juce::StringArray { session.getFullPathName(), "--user", account["username"].toString(),
                                                     "--password-file", passwordFile.getFullPathName(),
                                                     "--prompt", "warm jazz chords", "--service-url", base,
                                                     "--login-url", base + "/v1/login" }));
    const auto sessionOutput = generate.readAllProcessOutput();
    ASSERT_TRUE (generate.waitForProcessToFinish (30000));
    ASSERT_EQ (generate.getExitCode(), 0u) << sessionOutput;
    service.kill();

    const auto dataFile = tolvo::test::userDataFolder().getChildFile ("orva-tolvo/data.json");
    const auto history = ChordBankFile::readHistory (dataFile);
    const auto newest = ChordBankFile::newestSuccessfulIndex (history);
    ASSERT_TRUE (newest.has_value()) << sessionOutput;
    const auto& bank = history[*newest];
    ASSERT_FALSE (bank.mappedKeys().empty());
    EXPECT_FALSE (dataFile.loadFileAsString().contains (account["password"].toString())) << "the password reached the data file";

    PluginHost host;
    auto plugin = loadPlugin (host);
    ASSERT_NE (plugin, nullptr);
    TOLVO_ASSERT_FULL_STATE (*plugin);

    ProcessorState state;
    state.bankRef = historyBankRef (*newest);
    state.strumDelayMs = 0;
    state.strumDirection = 0;
    plugin->setPluginState (state.toBytes());
    plugin->prepare (48000.0, 512);

    for (const auto key : bank.mappedKeys())
    {
        SCOPED_TRACE ("key " + std::to_string (key));
        const auto output = plugin->processBlocks ({ keyDown (0, key), keyUp (1, key) }, 2);

        std::vector<int> played;

        for (const auto& on : noteOns (output))
            played.push_back (on.note);

        auto expected = bank.chordForKey (key)->notes;

        for (auto& note : expected)
            note = juce::jlimit (0, 127, note);

        std::sort (played.begin(), played.end());
        std::sort (expected.begin(), expected.end());
        EXPECT_EQ (played, expected) << sessionOutput << dataFile.loadFileAsString();
    }
}
} // namespace tolvo::host::test
