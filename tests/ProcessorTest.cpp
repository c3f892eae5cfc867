// The audio processor in-process: identity and buses, block processing with and
// without a bank, the 26-byte state, bank selection and clicked notes.
#include "ProcessorTestUtils.h"
#include "TestUtils.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <string>

using namespace tolvo::test;

namespace
{
using Bytes = std::vector<uint8_t>;

// Comparing raw bytes checks status, channel, note and velocity exactly and prints mismatches as
// byte lists.
Bytes raw (const juce::MidiMessage& m)
{
    return Bytes (m.getRawData(), m.getRawData() + m.getRawDataSize());
}

std::vector<Bytes> raw (const std::vector<juce::MidiMessage>& messages)
{
    std::vector<Bytes> result;
    for (const auto& m : messages)
        result.push_back (raw (m));
    return result;
}

// Builds the 26-byte state, all little-endian: bytes 0 to 7 bank reference, 8 velocity level, 9
// velocity humanize, 10 to 13 strum delay, 14 to 21 the strum humanize double's bits, 22 to 25
// direction. For example, a delay of 30 gives bytes 10 to 13 of 1E 00 00 00.
Bytes stateBytes (uint64_t ref, uint8_t level, uint8_t spread, int32_t delay, double humanize, int32_t direction)
{
    Bytes state (26);
    for (int i = 0; i < 8; ++i)
        state[(size_t) i] = (uint8_t) (ref >> (8 * i));
    state[8] = level;
    state[9] = spread;
    for (int i = 0; i < 4; ++i)
        state[(size_t) (10 + i)] = (uint8_t) ((uint32_t) delay >> (8 * i));
    uint64_t bits;
    // memcpy copies the double's bit pattern without reading it through a pointer of another type.
    std::memcpy (&bits, &humanize, 8);
    for (int i = 0; i < 8; ++i)
        state[(size_t) (14 + i)] = (uint8_t) (bits >> (8 * i));
    for (int i = 0; i < 4; ++i)
        state[(size_t) (22 + i)] = (uint8_t) ((uint32_t) direction >> (8 * i));
    return state;
}

Bytes getState (OrvatolvoAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return Bytes ((const uint8_t*) block.getData(), (const uint8_t*) block.getData() + block.getSize());
}

// Channel 1 to 16 maps to status 0x90 to 0x9F: on(60, 90, 2) is 91 3C 5A; note-offs start at 0x80
// and controllers at 0xB0 with value 0.
Bytes on (int note, int velocity, int channel = 1) { return { (uint8_t) (0x8f + channel), (uint8_t) note, (uint8_t) velocity }; }
Bytes off (int note, int velocity, int channel = 1) { return { (uint8_t) (0x7f + channel), (uint8_t) note, (uint8_t) velocity }; }
Bytes controller (int number, int channel = 1) { return { (uint8_t) (0xaf + channel), (uint8_t) number, 0 }; }

class ProcessorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // History order here is First (index 0), Second (1), Third (2); only key 60 has a chord in
        // each.
        first = makeBank ("First", { { 60, { 60, 64, 67 } } });
        second = makeBank ("Second", { { 60, { 62, 65 } } });
        addHistoryEntry (first);
        addHistoryEntry (second);
        addHistoryEntry (makeBank ("Third", { { 60, { 59 } } }));

        processor = std::make_unique<OrvatolvoAudioProcessor>();
        runner = std::make_unique<BlockRunner> (*processor);
        // No strum delay and direction 0 put every chord note in the same block, in the order the
        // expectations list them.
        processor->player.strumDelayMs = 0;
        processor->player.setStrumDirection (0);
    }

    std::shared_ptr<tolvo::ChordBank> first, second;
    std::unique_ptr<OrvatolvoAudioProcessor> processor;
    std::unique_ptr<BlockRunner> runner;
};
} // namespace

//==============================================================================
TEST_F (ProcessorTest, IdentityBusesAndEditor)
{
    auto& p = *processor;
    EXPECT_EQ (p.getName(), juce::String ("OrvaTolvo"));
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_TRUE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), juce::String());

    EXPECT_EQ (p.getBusCount (true), 0);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (false, 0)->getName(), juce::String ("Output"));
    EXPECT_EQ (p.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());

    for (const auto& [set, supported] : { std::pair { juce::AudioChannelSet::mono(), true },
                                          std::pair { juce::AudioChannelSet::stereo(), true },
                                          std::pair { juce::AudioChannelSet::create5point1(), false } })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (set);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), supported) << set.getDescription();
    }

    EXPECT_TRUE (p.hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    ASSERT_NE (editor, nullptr);
    // The editor opens at its fixed size of 830 by 733.
    EXPECT_EQ (editor->getWidth(), 830);
    EXPECT_EQ (editor->getHeight(), 733);
}

TEST_F (ProcessorTest, WithoutABankMidiPassesUntouchedAndAudioIsSilent)
{
    // Filling both channels with 0.5 makes the zero magnitude checked below prove processBlock
    // cleared the output.
    runner->audio.applyGain (0.0f);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (runner->audio.getWritePointer (c), 0.5f, runner->audio.getNumSamples());

    const std::vector<juce::MidiMessage> input { juce::MidiMessage::noteOn (3, 60, (uint8_t) 90), juce::MidiMessage::controllerEvent (1, 7, 100),
                                                 juce::MidiMessage::pitchWheel (2, 9000), juce::MidiMessage::noteOff (3, 60, (uint8_t) 0) };
    runner->run (512, input);

    // With no bank every message, note-ons included, comes out byte for byte as it went in.
    EXPECT_EQ (raw (runner->messages()), raw (input));
    EXPECT_EQ (runner->audio.getMagnitude (0, 512), 0.0f);
}

//==============================================================================
TEST_F (ProcessorTest, ChordNotesAreWrittenAsOffThenOnAndOtherMessagesDropped)
{
    processor->selectBankFromHistory (0);
    processor->player.velocityLevel = 90;

    runner->run (512, { juce::MidiMessage::controllerEvent (1, 7, 100), juce::MidiMessage::noteOn (2, 60, (uint8_t) 100) });
    // Key 60 plays 60, 64 and 67, each as a note-off then a note-on, at velocityLevel 90 rather
    // than the key's 100, on the key's channel 2; the controller is dropped.
    EXPECT_EQ (raw (runner->messages()), (std::vector<Bytes> { off (60, 90, 2), on (60, 90, 2), off (64, 90, 2), on (64, 90, 2), off (67, 90, 2), on (67, 90, 2) }));

    runner->run (512, { juce::MidiMessage::noteOff (2, 60, (uint8_t) 64) });
    // The release ends all three notes with velocity 100, whatever the key's release velocity of
    // 64.
    EXPECT_EQ (raw (runner->messages()), (std::vector<Bytes> { off (60, 100, 2), off (64, 100, 2), off (67, 100, 2) }));
}

TEST_F (ProcessorTest, BankChangeOpensTheNextBlockWithTheControllerPairs)
{
    processor->selectBankFromHistory (0);
    runner->run (64, { juce::MidiMessage::noteOn (1, 60, (uint8_t) 100) });
    // Going from no bank to the first bank sends no silencing controllers ahead of the chord.
    EXPECT_FALSE (raw (runner->messages()).front() == controller (0x7b)) << "the first bank sends no controllers";

    // A pass-through note on channel 3 is sounding as well.
    runner->run (64, { juce::MidiMessage::noteOn (3, 20, (uint8_t) 100) });

    processor->selectBankFromHistory (1);
    runner->run (64, { juce::MidiMessage::noteOn (1, 61, (uint8_t) 100) });
    // A real change sends all-notes-off (0x7b) and all-sound-off (0x78) on channel 1 and on
    // channel 3, where the pass-through note sounds, before anything else. Key 61 has no chord in
    // Second and plays alone at the default level 80.
    EXPECT_EQ (raw (runner->messages()), (std::vector<Bytes> { controller (0x7b), controller (0x78), controller (0x7b, 3), controller (0x78, 3),
                                                               off (61, 80), on (61, 80) }));

    processor->selectBankFromHistory (1);
    runner->run (64);
    EXPECT_TRUE (runner->messages().empty()) << "the same bank again changes nothing";

    // Dropping the bank still silences; the host's MIDI then passes as it came.
    const auto zero = Bytes (8, 0);
    // Eight zero bytes restore bank reference 0, which selects no bank.
    processor->setStateInformation (zero.data(), (int) zero.size());
    runner->run (64, { juce::MidiMessage::pitchWheel (1, 100) });
    EXPECT_EQ (raw (runner->messages()), (std::vector<Bytes> { controller (0x7b), controller (0x78), raw (juce::MidiMessage::pitchWheel (1, 100)) }));
    runner->run (64, { juce::MidiMessage::noteOn (1, 60, (uint8_t) 5) });
    // Once the bank is gone, note velocity passes as played, here 5.
    EXPECT_EQ (raw (runner->messages()), (std::vector<Bytes> { on (60, 5) }));
}

TEST_F (ProcessorTest, ClickedNotesComeFirstAndTheHostNotesStillCount)
{
    processor->triggerNoteFromUi (72, true);
    runner->run (64, { juce::MidiMessage::noteOn (1, 73, (uint8_t) 100) });
    // The click on 72 is held back, so only the host's key 73 comes out.
    EXPECT_EQ (runner->messages().size(), 1u) << "clicks wait while no bank is selected";

    processor->selectBankFromHistory (0);
    processor->triggerNoteFromUi (72, false);
    processor->triggerNoteFromUi (60, true);
    runner->run (64, { juce::MidiMessage::noteOn (1, 74, (uint8_t) 100) });
    // The clicked 72 waiting from before plays first as a plain note, since it has no chord, then
    // its release, then the click on 60 with its chord, and last the host's key 74.
    EXPECT_EQ (raw (runner->messages()), (std::vector<Bytes> { off (72, 80), on (72, 80), off (72, 100), off (60, 80), on (60, 80), off (64, 80),
                                                               on (64, 80), off (67, 80), on (67, 80), off (74, 80), on (74, 80) }));
}

TEST_F (ProcessorTest, StrummedNotesComeDueInSmallAndUnevenBlocks)
{
    processor->selectBankFromHistory (0);
    processor->player.strumDelayMs = 5;

    // 16 samples at 48 kHz is a third of a millisecond: the note at 10 ms is due after 8 ms.
    runner->run (16, { juce::MidiMessage::noteOn (1, 60, (uint8_t) 100) });
    // The first block has already produced the first note as an off and on pair, which counts 2
    // events.
    int blocks = 1;
    int noteOns = 2;

    // The loop counts events, two per note, until all three notes have come out; the 200-block
    // limit stops it if they never do.
    for (; blocks < 200 && noteOns < 6; ++blocks)
        noteOns += (int) runner->run (16).getNumEvents();

    EXPECT_EQ (noteOns, 6);
    // Converts blocks to milliseconds: 25 blocks of 16 samples is 400 samples, 8.33 ms at 48 kHz.
    EXPECT_NEAR (blocks * 16 / 48.0, 8.0, 0.5);

    // A sample rate of 0 lowers no delay.
    runner->run (16, { juce::MidiMessage::noteOff (1, 60, (uint8_t) 0) });
    // With a sample rate of 0, no strummed note after the first ever becomes due in the 50 blocks
    // checked below.
    processor->setRateAndBufferSizeDetails (0.0, 16);
    runner->run (16, { juce::MidiMessage::noteOn (1, 60, (uint8_t) 100) });

    for (int i = 0; i < 50; ++i)
        EXPECT_EQ (runner->run (16).getNumEvents(), 0);
}

//==============================================================================
TEST_F (ProcessorTest, StateRoundTripsAndSelectsItsBank)
{
    std::vector<std::pair<std::shared_ptr<tolvo::ChordBank>, uint64_t>> selected;
    const auto token = processor->bankSelected.addListener ([&] (auto bank, uint64_t ref) { selected.emplace_back (bank, ref); });

    // The reference built by makeHistoryRef (2) points at Third.
    const auto state = stateBytes (OrvatolvoAudioProcessor::makeHistoryRef (2), 90, 10, 30, 0.25, 1);
    // Cleared first, so the 1 read back below can only come from restoring direction 1.
    processor->player.nextDescending = 0;
    processor->setStateInformation (state.data(), (int) state.size());

    auto& player = processor->player;
    EXPECT_EQ (processor->getCurrentBank()->name, juce::String ("Third"));
    EXPECT_EQ (player.velocityLevel.load(), 90);
    EXPECT_EQ (player.velocityHumanize.load(), 10);
    EXPECT_EQ (player.strumDelayMs.load(), 30);
    EXPECT_EQ (player.strumHumanize.load(), 0.25);
    EXPECT_EQ (player.strumDirection.load(), 1);
    EXPECT_EQ (player.nextDescending.load(), 1);
    // Reading the state back gives the restored bytes exactly.
    EXPECT_EQ (getState (*processor), state);

    // The bankSelected listener is only reached once the message loop runs, so the test pumps it
    // until the call arrives.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! selected.empty(); }));
    // A history reference carries 01 in its top byte and the entry index in its low bits.
    EXPECT_EQ (selected.front().second, 0x0100000000000002ull);
    EXPECT_EQ (selected.front().first, processor->getCurrentBank());

    // Any outside values come back as they were read.
    const auto odd = stateBytes (OrvatolvoAudioProcessor::makeHistoryRef (0), 0, 255, std::numeric_limits<int32_t>::min(),
                                 std::numeric_limits<double>::infinity(), -7);
    processor->setStateInformation (odd.data(), (int) odd.size());
    EXPECT_EQ (getState (*processor), odd);
}

TEST_F (ProcessorTest, PackSelectionMakesAFreshBankWithItsReference)
{
    // Alpha holds bank 0 only; Beta holds banks 0 to 3.
    addPack ("Alpha", 1);
    addPack ("Beta", 4);

    processor->selectBankFromPack (1, 3);
    const auto bank = processor->getCurrentBank();
    ASSERT_NE (bank, nullptr);
    // A pack reference carries 02 in its top byte, the pack index 1 at bit 40 and the bank index 3
    // in its low bits.
    EXPECT_EQ (processor->getBankRef(), 0x0200010000000003ull);
    EXPECT_EQ (bank->name, juce::String ("Beta - Bank 3"));
    EXPECT_TRUE (bank->fromPack);
    EXPECT_TRUE (bank->playsChord (48));

    processor->selectBankFromPack (1, 3);
    EXPECT_NE (processor->getCurrentBank(), bank) << "every pack selection makes a new bank";

    // Pack 2 does not exist, and Alpha has no bank 1.
    for (const auto& [pack, index] : { std::pair { 2, 0 }, std::pair { 0, 1 } })
    {
        processor->selectBankFromPack ((uint64_t) pack, (uint64_t) index);
        EXPECT_EQ (processor->getBankRef(), 0x0200010000000003ull) << "out of range selects nothing";
    }

    const auto state = getState (*processor);
    // A reference of 0 clears the selection.
    processor->setStateInformation (stateBytes (0, 80, 0, 5, 0.0, 3).data(), 26);
    EXPECT_EQ (processor->getCurrentBank(), nullptr);
    // Restoring the saved pack reference builds the pack bank again by name.
    processor->setStateInformation (state.data(), (int) state.size());
    EXPECT_EQ (processor->getCurrentBank()->name, juce::String ("Beta - Bank 3"));
}

TEST_F (ProcessorTest, ShortStatesRestoreOnlyWhatTheyHold)
{
    // The failed entry becomes index 3, the newest entry, but is not a success.
    addHistoryEntry (makeBank ("Failed", { { 60, { 50 } } }), ChordBankResponse::noSuccess);
    auto& player = processor->player;
    player.velocityLevel = 33;

    // 0 to 7 bytes: the newest successful entry (index 2), settings untouched.
    for (int size = 0; size < 8; ++size)
    {
        // Selecting index 0 first means the bank after each restore can only come from the
        // restore.
        processor->selectBankFromHistory (0);
        const Bytes state (8, 0x55);
        processor->setStateInformation (size == 0 ? nullptr : state.data(), size);
        // Under 8 bytes there is no reference, so the newest successful entry is chosen: Third at
        // index 2, skipping the failed index 3.
        EXPECT_EQ (processor->getBankRef(), OrvatolvoAudioProcessor::makeHistoryRef (2)) << size;
        EXPECT_EQ (player.velocityLevel.load(), 33);
    }

    // 8 to 25 bytes: only the bank.
    const auto full = stateBytes (OrvatolvoAudioProcessor::makeHistoryRef (1), 90, 10, 30, 0.25, 1);

    // From 8 bytes the reference is read, but settings wait for all 26 bytes, so velocityLevel
    // stays 33.
    for (int size = 8; size < 26; ++size)
    {
        processor->selectBankFromHistory (0);
        processor->setStateInformation (full.data(), size);
        EXPECT_EQ (processor->getCurrentBank(), second) << size;
        EXPECT_EQ (player.velocityLevel.load(), 33) << size;
    }

    // A reference to nothing that exists leaves the selection as it was.
    for (const auto ref : { OrvatolvoAudioProcessor::makeHistoryRef (4), OrvatolvoAudioProcessor::makePackRef (0, 0) })
    {
        const auto state = stateBytes (ref, 90, 10, 30, 0.25, 1);
        processor->setStateInformation (state.data(), (int) state.size());
        EXPECT_EQ (processor->getCurrentBank(), second);
    }
}

//==============================================================================
// A key's release ends exactly what its press started, whatever happened to the
// selection in between and however many events came in one block.
TEST_F (ProcessorTest, KeyPassedThroughWithoutABankIsEndedByItsReleaseUnderTheFirstBank)
{
    // Key 61 plays a chord without 61; key 50 plays one with it.
    addHistoryEntry (makeBank ("Sixty-one", { { 61, { 60, 64, 67 } }, { 50, { 61, 65 } } }));

    // One fresh processor per channel keeps held keys and selections from carrying over.
    for (const int channel : { 1, 5 })
    {
        SCOPED_TRACE ("channel " + std::to_string (channel));
        OrvatolvoAudioProcessor fresh;
        BlockRunner run (fresh);
        fresh.player.strumDelayMs = 0;
        fresh.player.setStrumDirection (0);

        run.run (64, { juce::MidiMessage::noteOn (channel, 61, (uint8_t) 90) });
        // With no bank, the key passes through as played.
        EXPECT_EQ (raw (run.messages()), (std::vector<Bytes> { on (61, 90, channel) }));

        // Index 3 is the Sixty-one bank, after First, Second and Third.
        fresh.selectBankFromHistory (3);
        run.run (64);
        EXPECT_TRUE (run.messages().empty()) << "the first bank sends no controllers";

        run.run (64, { juce::MidiMessage::noteOff (channel, 61) });
        // The release ends only the single note the press passed through, not the chord key 61 now
        // maps to.
        EXPECT_EQ (raw (run.messages()), (std::vector<Bytes> { off (61, 100, channel) }));

        run.run (64, { juce::MidiMessage::noteOn (channel, 61, (uint8_t) 90) });
        // The next press of 61 plays its chord under the bank.
        EXPECT_EQ (raw (run.messages()), (std::vector<Bytes> { off (60, 80, channel), on (60, 80, channel), off (64, 80, channel),
                                                               on (64, 80, channel), off (67, 80, channel), on (67, 80, channel) }));
    }

    // Held on two channels at once; a chord sharing the note keeps it sounding until
    // the key that passed it through is released.
    OrvatolvoAudioProcessor fresh;
    BlockRunner run (fresh);
    fresh.player.strumDelayMs = 0;
    fresh.player.setStrumDirection (0);

    run.run (64, { juce::MidiMessage::noteOn (1, 61, (uint8_t) 90), juce::MidiMessage::noteOn (5, 61, (uint8_t) 90) });
    fresh.selectBankFromHistory (3);
    run.run (64, { juce::MidiMessage::noteOn (5, 50, (uint8_t) 90) });
    // Key 50 plays 61 and 65 on channel 5; 61 is sent as off then on even though the held key
    // already sounds it.
    EXPECT_EQ (raw (run.messages()), (std::vector<Bytes> { off (61, 80, 5), on (61, 80, 5), off (65, 80, 5), on (65, 80, 5) }));
    run.run (64, { juce::MidiMessage::noteOff (5, 50) });
    // Releasing 50 ends 65 only; 61 keeps sounding because the key held on channel 5 still holds
    // it.
    EXPECT_EQ (raw (run.messages()), (std::vector<Bytes> { off (65, 100, 5) }));
    run.run (64, { juce::MidiMessage::noteOff (5, 61) });
    EXPECT_EQ (raw (run.messages()), (std::vector<Bytes> { off (61, 100, 5) }));
    run.run (64, { juce::MidiMessage::noteOff (1, 61) });
    // Channel 1 kept its own count for 61 and ends it only on its own release.
    EXPECT_EQ (raw (run.messages()), (std::vector<Bytes> { off (61, 100, 1) }));
    EXPECT_FALSE (fresh.player.isInputHeld (61));
}

TEST_F (ProcessorTest, KeyReleasedWhileNoBankIsSelectedPlaysAgainUnderTheNextBank)
{
    processor->selectBankFromHistory (0);
    runner->run (64, { juce::MidiMessage::noteOn (1, 60, (uint8_t) 100) });
    // Three chord notes, each as an off and on pair.
    EXPECT_EQ (runner->messages().size(), 6u);

    const auto zero = Bytes (8, 0);
    processor->setStateInformation (zero.data(), (int) zero.size());
    runner->run (64, { juce::MidiMessage::noteOff (1, 60) });
    // Dropping the bank silences first; then the release passes as it came.
    EXPECT_EQ (raw (runner->messages()), (std::vector<Bytes> { controller (0x7b), controller (0x78), raw (juce::MidiMessage::noteOff (1, 60)) }));
    EXPECT_FALSE (processor->player.isInputHeld (60));

    processor->selectBankFromHistory (0);
    runner->run (64, { juce::MidiMessage::noteOn (1, 60, (uint8_t) 100) });
    // The key released without a bank leaves no stale hold, so the next press plays the full
    // chord.
    EXPECT_EQ (raw (runner->messages()), (std::vector<Bytes> { off (60, 80), on (60, 80), off (64, 80), on (64, 80), off (67, 80), on (67, 80) }));
}

TEST_F (ProcessorTest, BurstBeyondTheQueueLosesNoNoteOffOfASoundingNote)
{
    processor->selectBankFromHistory (0);
    auto& player = processor->player;

    // A held chord key, 2,048 presses and releases of a key without a chord, the chord key's
    // release: with the chord pressed in an earlier block and in the burst's own block.
    for (const bool pressedInTheBurst : { false, true })
    {
        SCOPED_TRACE (pressedInTheBurst ? "pressed in the burst" : "pressed before");
        Downstream downstream;
        std::vector<juce::MidiMessage> burst;

        if (pressedInTheBurst)
            burst.push_back (juce::MidiMessage::noteOn (1, 60, (uint8_t) 100));
        else
            downstream.receive (runner->run (64, { juce::MidiMessage::noteOn (1, 60, (uint8_t) 100) }));

        // 4096 presses and releases of key 37, which has no chord, in one block.
        for (int i = 0; i < 2048; ++i)
        {
            burst.push_back (juce::MidiMessage::noteOn (1, 37, (uint8_t) 100));
            burst.push_back (juce::MidiMessage::noteOff (1, 37));
        }

        burst.push_back (juce::MidiMessage::noteOff (1, 60));
        downstream.receive (runner->run (64, burst));

        // Nothing is left sounding downstream, scheduled in the player, or counted as sounding on
        // any pitch the burst touched.
        EXPECT_EQ (downstream.numSounding(), 0);
        EXPECT_EQ (player.getNumScheduled(), 0);

        for (const auto pitch : { 37, 60, 64, 67 })
            EXPECT_EQ (player.getSoundingCount (1, pitch), 0) << pitch;

        runner->run (64, { juce::MidiMessage::noteOn (1, 37, (uint8_t) 100) });
        // Key 37 still plays and ends normally after the burst.
        EXPECT_EQ (raw (runner->messages()), (std::vector<Bytes> { off (37, 80), on (37, 80) }));
        runner->run (64, { juce::MidiMessage::noteOff (1, 37) });
        EXPECT_EQ (raw (runner->messages()), (std::vector<Bytes> { off (37, 100) }));
    }
}

//==============================================================================
TEST_F (ProcessorTest, RestoredNonFiniteOrHugeStrumSettingsPlayWithoutHumanize)
{
    constexpr auto inf = std::numeric_limits<double>::infinity();
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto lowest = std::numeric_limits<int32_t>::min();
    constexpr auto highest = std::numeric_limits<int32_t>::max();

    struct Case
    {
        int32_t delay;
        double humanize;
        size_t firstBlockMessages; // the chord's notes due at once, each as note-off and note-on
    };

    // 0 x infinity is NaN: no humanize, every note at once. A non-finite product
    // counts as none as well; a negative step puts every note at 0 ms.
    for (const auto& c : { Case { 0, inf, 6 }, Case { 0, nan, 6 }, Case { 30, inf, 2 }, Case { highest, 1e300, 2 },
                           Case { lowest, inf, 6 }, Case { 30, -inf, 2 }, Case { 150, 1e12, 2 } })
    {
        SCOPED_TRACE ("delay " + std::to_string (c.delay) + ", humanize " + std::to_string (c.humanize));
        // Level 80, velocity humanize 0 and direction 0; only the strum settings vary from case to
        // case.
        const auto state = stateBytes (OrvatolvoAudioProcessor::makeHistoryRef (0), 80, 0, c.delay, c.humanize, 0);
        processor->setStateInformation (state.data(), (int) state.size());

        Downstream downstream;
        downstream.receive (runner->run (64, { juce::MidiMessage::noteOn (1, 60, (uint8_t) 100) }));

        // With a finite but huge humanize the first block may hold more notes, so only a lower
        // bound is checked.
        if (c.delay == 150)
            EXPECT_GE (runner->messages().size(), c.firstBlockMessages);
        else
            EXPECT_EQ (runner->messages().size(), c.firstBlockMessages);

        // Even with huge delays, the release leaves nothing sounding and nothing scheduled.
        downstream.receive (runner->run (64, { juce::MidiMessage::noteOff (1, 60) }));
        EXPECT_EQ (downstream.numSounding(), 0);
        EXPECT_EQ (processor->player.getNumScheduled(), 0);
    }
}
