// Keys turned into chords by the built plug-in with a bank selected through
// its state, as a DAW plays it: timing per block, bank changes, channels.
#include "host/HostTestSupport.h"

#include <map>

namespace tolvo::host::test
{
namespace
{
    const std::vector<FixtureBank> history {
        { "First", { { "C", { 64, 60, 67 }, 60 }, { "F", { 65, 69, 72 }, 61 } } },
        { "Second", { { "Am", { 57, 60, 64 }, 60 } } },
    };

    ProcessorState settings (std::uint64_t bankRef, int strumDelayMs)
    {
        ProcessorState state;
        state.bankRef = bankRef;
        state.velocityLevel = 100;
        state.velocityHumanize = 0;
        state.strumDelayMs = strumDelayMs;
        state.strumHumanize = 0.0;
        state.strumDirection = 0;
        return state;
    }

    // Events with equal delays may leave the plug-in in any order: compare
    // each block's messages as a sorted list, and check the pairing apart.
    std::map<int, std::vector<std::string>> byBlock (const std::vector<BlockMidiEvent>& events)
    {
        std::map<int, std::vector<std::string>> blocks;

        for (const auto& event : events)
            blocks[event.block].push_back (describe (event));

        for (auto& [block, messages] : blocks)
            std::sort (messages.begin(), messages.end());

        return blocks;
    }

    std::map<int, std::vector<std::string>> byBlock (std::initializer_list<std::pair<int, std::vector<std::string>>> expected)
    {
        std::map<int, std::vector<std::string>> blocks;

        for (const auto& [block, messages] : expected)
        {
            for (const auto& message : messages)
                blocks[block].push_back (std::to_string (block) + ":" + message);

            std::sort (blocks[block].begin(), blocks[block].end());
        }

        return blocks;
    }

    // Every chord note-on comes right after a note-off of the same note, channel and velocity.
    void expectNoteOffBeforeEveryNoteOn (const std::vector<BlockMidiEvent>& events)
    {
        for (size_t i = 0; i < events.size(); ++i)
        {
            const auto& on = events[i].message;

            if (! on.isNoteOn())
                continue;

            ASSERT_GT (i, 0u) << describe (events[i]);
            const auto& off = events[i - 1];
            EXPECT_TRUE (off.message.isNoteOff() && off.block == events[i].block && off.message.getNoteNumber() == on.getNoteNumber()
                         && off.message.getChannel() == on.getChannel() && off.message.getVelocity() == on.getVelocity())
                << describe (off) << " then " << describe (events[i]);
        }
    }
} // namespace

TEST (HostChords, SelectedBankTurnsKeysIntoStrummedChords)
{
    writeHistoryFixture (history);
    PluginHost host;
    auto plugin = loadPlugin (host);
    ASSERT_NE (plugin, nullptr);
    TOLVO_ASSERT_FULL_STATE (*plugin);

    // 512 samples at 48000 Hz are 11 ms blocks: a note 20 ms into the strum is
    // due two blocks after the key, one 40 ms in four blocks after.
    plugin->setPluginState (settings (historyBankRef (0), 20).toBytes());
    plugin->prepare (48000.0, 512);

    const auto output = plugin->processBlocks ({ keyDown (1, 60, 1, 33), keyUp (10, 60),
                                                 keyDown (12, 61, 1, 127), keyUp (13, 61),
                                                 keyDown (20, 70), keyUp (21, 70) },
                                               24);

    EXPECT_EQ (byBlock (output), byBlock ({
                                     { 1, { "80 3c 64", "90 3c 64" } },
                                     { 3, { "80 40 64", "90 40 64" } },
                                     { 5, { "80 43 64", "90 43 64" } },
                                     { 10, { "80 40 64", "80 3c 64", "80 43 64" } },
                                     // Released before the rest of its strum: those notes never sound, all get note-offs.
                                     { 12, { "80 41 64", "90 41 64" } },
                                     { 13, { "80 41 64", "80 45 64", "80 48 64" } },
                                     // A key without a chord passes through with the velocity level.
                                     { 20, { "80 46 64", "90 46 64" } },
                                     { 21, { "80 46 64" } },
                                 }));
    expectNoteOffBeforeEveryNoteOn (output);
    EXPECT_EQ (plugin->getPeakOutputLevel(), 0.0f);
}

TEST (HostChords, BankChangeOpensTheNextBlockWithAllNotesOffAndAllSoundOff)
{
    writeHistoryFixture (history);
    PluginHost host;
    auto plugin = loadPlugin (host);
    ASSERT_NE (plugin, nullptr);
    TOLVO_ASSERT_FULL_STATE (*plugin);

    // The first bank of an instance sends no controllers.
    plugin->setPluginState (settings (historyBankRef (0), 0).toBytes());
    plugin->prepare (44100.0, 256);
    const auto first = plugin->processBlocks ({ keyDown (0, 60) }, 2);
    EXPECT_EQ (noteOns (first).size(), 3u);

    for (const auto& event : first)
        EXPECT_FALSE (event.message.isController()) << describe (event);

    // Changing banks while the chord sounds: the next block opens with the
    // controller pair on channel 1 at sample 0, then the new bank plays.
    plugin->setPluginState (settings (historyBankRef (1), 0).toBytes());
    const auto afterChange = plugin->processBlocks ({ keyUp (0, 60), keyDown (1, 60) }, 3, 2);

    ASSERT_GE (afterChange.size(), 2u);
    EXPECT_EQ (describe (afterChange[0]), "2:b0 7b 00");
    EXPECT_EQ (describe (afterChange[1]), "2:b0 78 00");

    std::vector<int> controllers;
    std::vector<int> newChord;

    for (const auto& event : afterChange)
    {
        if (event.message.isController())
            controllers.push_back (event.block);

        if (event.message.isNoteOn())
            newChord.push_back (event.message.getNoteNumber());
    }

    std::sort (newChord.begin(), newChord.end());
    EXPECT_EQ (controllers, (std::vector<int> { 2, 2 }));
    EXPECT_EQ (newChord, (std::vector<int> { 57, 60, 64 }));

    // Selecting the same entry again is no change.
    plugin->setPluginState (settings (historyBankRef (1), 0).toBytes());

    for (const auto& event : plugin->processBlocks ({ keyUp (0, 60) }, 2, 5))
        EXPECT_FALSE (event.message.isController()) << describe (event);
}

TEST (HostChords, KeyPassedThroughBeforeTheFirstBankIsEndedByItsRelease)
{
    writeHistoryFixture (history);
    PluginHost host;
    auto plugin = loadPlugin (host);
    ASSERT_NE (plugin, nullptr);
    plugin->prepare (48000.0, 256);

    // Key 61 plays F (65, 69, 72) in the first bank: held while no bank is selected,
    // released after the host restores a state with that bank.
    int block = 0;

    for (const auto channel : { 1, 5 })
    {
        SCOPED_TRACE ("channel " + std::to_string (channel));
        const auto status = [channel] (int base) {
            static const char* digits = "0123456789abcdef";
            return std::string { digits[base], digits[channel - 1] };
        };

        plugin->setPluginState (settings (0, 0).toBytes());
        plugin->processBlocks ({}, 1, block++);

        EXPECT_EQ (describe (plugin->processBlocks ({ keyDown (0, 61, channel) }, 1, block)),
                   (std::vector<std::string> { std::to_string (block) + ":" + status (9) + " 3d 64" }));
        ++block;

        plugin->setPluginState (settings (historyBankRef (0), 0).toBytes());
        EXPECT_EQ (describe (plugin->processBlocks ({ keyUp (0, 61, channel) }, 1, block)),
                   (std::vector<std::string> { std::to_string (block) + ":" + status (8) + " 3d 64" }));
        ++block;

        EXPECT_EQ (noteOns (plugin->processBlocks ({ keyDown (0, 61, channel), keyUp (1, 61, channel) }, 2, block)).size(), 3u)
            << "the key's next press plays its chord";
        block += 2;
    }
}

TEST (HostChords, ChordsComeOutOnTheChannelOfTheirKey)
{
    writeHistoryFixture (history);
    PluginHost host;
    auto plugin = loadPlugin (host);
    ASSERT_NE (plugin, nullptr);
    TOLVO_ASSERT_FULL_STATE (*plugin);

    plugin->setPluginState (settings (historyBankRef (0), 0).toBytes());
    plugin->prepare (48000.0, 128);

    int block = 0;

    for (const auto channel : { 1, 2, 10, 16 })
    {
        SCOPED_TRACE ("channel " + std::to_string (channel));
        const auto output = plugin->processBlocks ({ keyDown (0, 61, channel), keyUp (1, 61, channel) }, 2, block);
        block += 2;

        ASSERT_EQ (output.size(), 9u);

        for (const auto& event : output)
            EXPECT_EQ (event.message.getChannel(), channel) << describe (event);
    }
}
} // namespace tolvo::host::test
