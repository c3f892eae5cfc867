// The whole road of a bank: signed in and generated through the system's own
// client against the stand-in service (tolvo-session and tolvo-standin run as
// processes), stored in the data file, then played by the built plug-in.
#include "host/HostTestSupport.h"

#include "TestUtils.h"
#include "tools/host/ChordBankFile.h"

namespace tolvo::host::test
{
TEST (HostSession, BankGeneratedThroughTheStandInPlaysInTheHost)
{
    // Both helper programs must be built; without them the test is skipped and does not fail.
    if (! standInProgram().existsAsFile() || ! sessionProgram().existsAsFile())
        GTEST_SKIP() << "tolvo-standin or tolvo-session is not built";

    const auto account = demoAccount();
    ASSERT_TRUE (account.isObject());

    StandInProcess service;
    // A free loopback port, so this service does not collide with another one that is running.
    const auto port = freeLoopbackPort();
    ASSERT_TRUE (service.start (port));

    juce::ChildProcess generate;
    ASSERT_TRUE (startSession (generate, port, "warm jazz chords"));
    // Reads the child's output until it closes, then expects the exit within 30 s and an exit code
    // of 0.
    const auto sessionOutput = generate.readAllProcessOutput();
    ASSERT_TRUE (generate.waitForProcessToFinish (30000));
    ASSERT_EQ (generate.getExitCode(), 0u) << sessionOutput;
    service.stop();

    const auto dataFile = tolvo::test::userDataFolder().getChildFile ("orva-tolvo/data.json");
    const auto history = ChordBankFile::readHistory (dataFile);
    // Indexes into history; an empty optional means no successful bank was saved.
    const auto newest = ChordBankFile::newestSuccessfulIndex (history);
    ASSERT_TRUE (newest.has_value()) << sessionOutput;
    const auto& bank = history[*newest];
    ASSERT_FALSE (bank.mappedKeys().empty());
    // The plain password must appear nowhere in the saved file.
    EXPECT_FALSE (dataFile.loadFileAsString().contains (account["password"].toString())) << "the password reached the data file";

    PluginHost host;
    auto plugin = loadPlugin (host);
    ASSERT_NE (plugin, nullptr);
    TOLVO_ASSERT_FULL_STATE (*plugin);

    ProcessorState state;
    state.bankRef = historyBankRef (*newest);
    // With no strum delay, every chord note falls within the two blocks processed per key.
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

        // The pointer is set because the key comes from mappedKeys.
        auto expected = bank.chordForKey (key)->notes;

        // Stored notes are clamped to the MIDI range before comparing, so 130 is expected as 127
        // and -3 as 0.
        for (auto& note : expected)
            note = juce::jlimit (0, 127, note);

        // Both are sorted so that strum order does not matter; duplicate notes still count.
        std::sort (played.begin(), played.end());
        std::sort (expected.begin(), expected.end());
        EXPECT_EQ (played, expected) << sessionOutput << dataFile.loadFileAsString();
    }
}
} // namespace tolvo::host::test
