// The instance state as a DAW saves and restores it through the VST3
// interface: the 26 bytes round trip, and shorter states restore only part.
#include "host/HostTestSupport.h"

namespace tolvo::host::test
{
namespace
{
    // Newest successful entry: index 2 (entry 3 failed).
    const std::vector<FixtureBank> history {
        { "First", { { "C", { 60, 64, 67 }, 60 }, { "F", { 65, 69, 72 }, 61 } } },
        { "Second", { { "Am", { 57, 60, 64 }, 60 } } },
        { "Third", { { "G", { 55, 59, 62 }, 60 }, { "Dm", { 62, 65, 69 }, 62 } } },
        { "Failed", { { "E", { 64, 68, 71 }, 60 } }, 1 },
    };

    ProcessorState plainSettings (std::uint64_t bankRef)
    {
        ProcessorState state;
        state.bankRef = bankRef;
        state.velocityLevel = 90;
        state.velocityHumanize = 0;
        state.strumDelayMs = 0;
        state.strumHumanize = 0.0;
        state.strumDirection = 0;
        return state;
    }

    // Other settings than plainSettings, so a restore of them shows.
    ProcessorState otherSettings (std::uint64_t bankRef)
    {
        auto state = plainSettings (bankRef);
        state.velocityLevel = 70;
        state.strumDirection = 1;
        return state;
    }

    juce::MemoryBlock bytesOf (std::uint64_t bankRef, size_t size)
    {
        const auto full = otherSettings (bankRef).toBytes();
        return juce::MemoryBlock (full.getData(), size);
    }

    std::vector<int> chordNotesOfKey60 (HostedPlugin& plugin)
    {
        plugin.prepare (48000.0, 256);
        std::vector<int> notes;

        // Held for 30 blocks of about 5 ms, past the end of any strum these tests set.
        for (const auto& on : noteOns (plugin.processBlocks ({ keyDown (0, 60), keyUp (30, 60) }, 31)))
            notes.push_back (on.note);

        std::sort (notes.begin(), notes.end());
        plugin.release();
        return notes;
    }
} // namespace

TEST (HostState, FullStateRoundTripsThroughTheHost)
{
    writeHistoryFixture (history);
    PluginHost host;
    auto plugin = loadPlugin (host);
    ASSERT_NE (plugin, nullptr);
    TOLVO_ASSERT_FULL_STATE (*plugin);

    ProcessorState state;
    state.bankRef = historyBankRef (2);
    state.velocityLevel = 90;
    state.velocityHumanize = 10;
    state.strumDelayMs = 30;
    state.strumHumanize = 0.25;
    state.strumDirection = 1;

    const auto bytes = state.toBytes();
    EXPECT_EQ (toHex (bytes), "02 00 00 00 00 00 00 01 5a 0a 1e 00 00 00 00 00 00 00 00 00 d0 3f 01 00 00 00");

    plugin->setPluginState (bytes);
    EXPECT_EQ (toHex (plugin->getPluginState()), toHex (bytes));

    // What a DAW stores for the instance restores the same bytes into a new one.
    const auto blob = plugin->getHostState();
    auto restored = loadPlugin (host);
    ASSERT_NE (restored, nullptr);
    restored->setHostState (blob);
    EXPECT_EQ (toHex (restored->getPluginState()), toHex (bytes));
    EXPECT_EQ (chordNotesOfKey60 (*restored), (std::vector<int> { 55, 59, 62 }));
}

TEST (HostState, ShortStatesRestoreOnlyWhatTheyHold)
{
    writeHistoryFixture (history);

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        std::uint64_t expectedBankRef;
        std::vector<int> expectedChord;
    };

    // A 0-byte state never reaches the plug-in through VST3: JUCE's wrapper
    // drops an empty component state, so the shortest one that arrives is 1 byte.
    const std::vector<Case> cases {
        { "1 byte selects the newest successful entry", bytesOf (0, 1), historyBankRef (2), { 55, 59, 62 } },
        { "7 bytes select the newest successful entry", bytesOf (0, 7), historyBankRef (2), { 55, 59, 62 } },
        { "8 bytes select their entry", bytesOf (historyBankRef (1), 8), historyBankRef (1), { 57, 60, 64 } },
        { "25 bytes select their entry only", bytesOf (historyBankRef (1), 25), historyBankRef (1), { 57, 60, 64 } },
        { "an entry out of range keeps the bank", bytesOf (historyBankRef (99), 8), historyBankRef (0), { 60, 64, 67 } },
        { "a pack bank that does not exist keeps the bank", bytesOf (packBankRef (0, 0), 26), historyBankRef (0), { 60, 64, 67 } },
        { "tag 0 drops the bank", bytesOf (0, 8), 0, { 60 } },
        { "an unknown tag drops the bank", bytesOf (std::uint64_t { 7 } << 56, 26), 0, { 60 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        PluginHost host;
        auto plugin = loadPlugin (host);
        ASSERT_NE (plugin, nullptr);
        TOLVO_ASSERT_FULL_STATE (*plugin);

        plugin->setPluginState (plainSettings (historyBankRef (0)).toBytes());
        ASSERT_EQ (readState (*plugin), plainSettings (historyBankRef (0)));

        plugin->setPluginState (c.bytes);
        const auto expected = c.bytes.getSize() >= ProcessorState::size ? otherSettings (c.expectedBankRef)
                                                                        : plainSettings (c.expectedBankRef);

        EXPECT_EQ (toHex (plugin->getPluginState()), toHex (expected.toBytes()));
        EXPECT_EQ (chordNotesOfKey60 (*plugin), c.expectedChord);
    }
}
} // namespace tolvo::host::test
