// The host's threads at once, as in a DAW: the audio thread plays keys block
// after block while the message thread switches banks and settings through the
// state and reads the state back.
#include "host/HostTestSupport.h"

namespace tolvo::host::test
{
// Two threads share the plug-in here: this thread writes and reads the state while the audio
// thread, started by startProcessing, runs blocks, so the checks below hold only if a state write
// never tears a block's output.
TEST (HostConcurrency, BankChangesThroughTheStateWhileTheAudioThreadPlays)
{
    // Keys 60 to 63 are played below: 60 and 61 have chords in both banks, 62 only in "Low", and
    // 63 in neither, so it passes through.
    writeHistoryFixture ({
        { "Low", { { "C", { 48, 52, 55 }, 60 }, { "D", { 50, 54, 57 }, 61 }, { "E", { 52, 56, 59 }, 62 } } },
        { "High", { { "C", { 72, 76, 79, 84 }, 60 }, { "D", { 74, 78, 81 }, 61 } } },
    });

    PluginHost host;
    // 64 samples at 48000 Hz is about 1.3 ms a block, so many blocks run during the loop.
    auto plugin = loadPlugin (host, 48000.0, 64);
    ASSERT_NE (plugin, nullptr);
    TOLVO_ASSERT_FULL_STATE (*plugin);

    // current holds the last bank written, so bankChanges counts only real switches; writing the
    // same entry again is no change.
    std::uint64_t current = historyBankRef (0);
    ProcessorState first;
    first.bankRef = current;
    plugin->setPluginState (first.toBytes());

    plugin->prepare (48000.0, 64);
    plugin->startProcessing (true);

    juce::Random random (42);
    int bankChanges = 0;

    for (int round = 0; round < 300; ++round)
    {
        const auto key = 60 + random.nextInt (4);
        // nextInt (16) gives 0 to 15, so channels run 1 to 16; velocity is 1 to 127 and is never
        // 0.
        plugin->queueMidi (juce::MidiMessage::noteOn (1 + random.nextInt (16), key, (juce::uint8) (1 + random.nextInt (127))));

        // Every third round, so 100 state writes in all.
        if (round % 3 == 0)
        {
            ProcessorState state;
            state.bankRef = historyBankRef ((std::uint64_t) random.nextInt (2));
            state.velocityLevel = (std::uint8_t) random.nextInt (128);
            state.velocityHumanize = (std::uint8_t) random.nextInt (30);
            state.strumDelayMs = random.nextInt (12);
            state.strumHumanize = random.nextDouble();
            state.strumDirection = random.nextInt (4);

            plugin->setPluginState (state.toBytes());
            bankChanges += current != state.bankRef ? 1 : 0;
            current = state.bankRef;

            const auto readBack = readState (*plugin);
            // Each field must read back as written while the audio thread keeps processing.
            EXPECT_EQ (readBack, state);
        }

        juce::Thread::sleep (1);
        plugin->queueMidi (juce::MidiMessage::noteOff (1 + random.nextInt (16), key));
    }

    // Gives the audio thread time to take the last queued note-off before processing stops.
    juce::Thread::sleep (20);
    const auto output = plugin->stopProcessing();

    // 300 rounds, each sleeping at least 1 ms, take at least 300 ms; at about 1.3 ms a block that
    // is over 200 blocks, so more than 100 is a loose bound.
    EXPECT_GT (plugin->getNumBlocksProcessed(), 100);
    EXPECT_EQ (plugin->getPeakOutputLevel(), 0.0f);
    EXPECT_GT (noteOns (output).size(), 100u);

    int silencedBlocks = 0;

    for (size_t i = 0; i < output.size(); ++i)
    {
        const auto& message = output[i].message;

        // Controllers come only in all-notes-off then all-sound-off pairs on one channel; after
        // checking the pair, ++i skips its second message.
        if (message.isController())
        {
            // A bank change opens the next block with all notes off and all
            // sound off, on channel 1 first (then on other channels that sounded).
            const auto opensBlock = i == 0 || output[i - 1].block != output[i].block;
            // A pair that does not open its block must come right after another pair's
            // all-sound-off.
            EXPECT_TRUE (opensBlock || output[i - 1].message.isAllSoundOff()) << describe (output[i]);
            EXPECT_TRUE (! opensBlock || message.getChannel() == 1) << describe (output[i]);
            ASSERT_TRUE (message.isAllNotesOff()) << describe (output[i]);
            ASSERT_LT (i + 1, output.size());
            EXPECT_TRUE (output[i + 1].message.isAllSoundOff() && output[i + 1].message.getChannel() == message.getChannel())
                << describe (output[i + 1]);
            // Only the pair that opens a block is counted, so one count stands for one silenced
            // block.
            silencedBlocks += opensBlock ? 1 : 0;
            ++i;
            continue;
        }

        ASSERT_TRUE (message.isNoteOnOrOff()) << describe (output[i]);

        if (message.isNoteOn())
        {
            ASSERT_GT (i, 0u);
            const auto& before = output[i - 1].message;
            // Velocity is not compared here, since it comes from the random velocity settings.
            EXPECT_TRUE (before.isNoteOff() && before.getNoteNumber() == message.getNoteNumber()
                         && before.getChannel() == message.getChannel())
                << describe (output[i - 1]) << " then " << describe (output[i]);
        }
    }

    EXPECT_GT (silencedBlocks, 0);
    // Several writes between two blocks can end in one silenced block, so the count can be lower
    // than bankChanges but never higher.
    EXPECT_LE (silencedBlocks, bankChanges);
}
} // namespace tolvo::host::test
