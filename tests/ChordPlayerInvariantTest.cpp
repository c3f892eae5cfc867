// Randomized runs through the processor's processBlock: whatever keys, bank
// changes, transposes, settings and block sizes come, once every key is released
// nothing is left sounding downstream, and no note-on has velocity 0.
#include "ProcessorTestUtils.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <set>

using namespace tolvo::test;

namespace
{
std::shared_ptr<tolvo::ChordBank> randomBank (std::mt19937& rng, int index)
{
    auto bank = std::make_shared<tolvo::ChordBank> ("Random " + juce::String (index), "session");
    std::uniform_int_distribution<int> note (0, 127), count (0, 10), key (36, 84);

    for (int c = 0; c < 12; ++c)
    {
        Chord chord;
        chord.name = "chord";
        chord.numNotes = (uint64_t) count (rng);
        for (uint64_t n = 0; n < chord.numNotes; ++n)
            chord.notes[n] = (int8_t) (note (rng) - (n == 0 ? 8 : 0)); // now and then below 0
        bank->addChord (chord, key (rng));
    }

    return bank;
}
} // namespace

TEST (ChordPlayerInvariant, NothingIsLeftSoundingAfterEveryKeyIsReleased)
{
    std::mt19937 setupRng (7);

    for (int b = 0; b < 4; ++b)
        addHistoryEntry (randomBank (setupRng, b));
    addPack ("Pack", 3);

    const std::array<int, 12> blockSizes { 1, 2, 7, 16, 33, 64, 127, 256, 441, 512, 1999, 4096 };
    const std::array<double, 3> sampleRates { 44100.0, 48000.0, 96000.0 };
    const std::array<uint8_t, 8> noBank {};

    for (uint32_t seed = 1; seed <= 24; ++seed)
    {
        std::mt19937 rng (seed);
        OrvatolvoAudioProcessor processor;
        BlockRunner runner (processor, sampleRates[seed % sampleRates.size()]);
        Downstream downstream;
        auto& player = processor.player;
        std::set<std::pair<int, int>> held; // key, channel

        // Every fourth run starts without a bank, so keys pass through first.
        if (seed % 4 != 0)
            processor.selectBankFromHistory (seed % 4);

        auto pick = [&rng] (int low, int high) { return std::uniform_int_distribution<int> (low, high) (rng); };

        auto press = [&] (std::vector<juce::MidiMessage>& input, int key, int channel) {
            input.push_back (juce::MidiMessage::noteOn (channel, key, (uint8_t) pick (1, 127)));
            held.insert ({ key, channel });
        };

        auto release = [&] (std::vector<juce::MidiMessage>& input) {
            if (held.empty())
                return;

            auto it = std::next (held.begin(), pick (0, (int) held.size() - 1));

            // Released now and then on another channel than the press, or as a note-on of velocity 0.
            // Without a bank the host's MIDI passes untouched, so there a release is a plain
            // note-off on the press's channel.
            const auto hasBank = processor.getCurrentBank() != nullptr;
            const auto channel = hasBank && pick (0, 4) == 0 ? pick (1, 16) : it->second;
            input.push_back (! hasBank || pick (0, 1) == 0 ? juce::MidiMessage::noteOff (channel, it->first)
                                                           : juce::MidiMessage::noteOn (channel, it->first, (uint8_t) 0));
            held.erase (it);
        };

        for (int block = 0; block < 400; ++block)
        {
            std::vector<juce::MidiMessage> input;

            // Now and then the bank is dropped while keys are held (a restored state
            // without one); it is picked again inline below.
            if (pick (0, 24) == 0)
                processor.setStateInformation (noBank.data(), (int) noBank.size());

            if (pick (0, 99) == 0)
            {
                // A burst far beyond the queue's size: mostly quick presses and releases,
                // on keys with and without chords, on any channel.
                for (int e = pick (5000, 9000); e > 0; --e)
                {
                    if (pick (0, 2) == 0)
                        release (input);
                    else
                        press (input, pick (0, 127), pick (1, 16));
                }
            }

            for (int e = pick (0, 6); e > 0; --e)
            {
                switch (pick (0, 15))
                {
                    case 0:
                    case 1:
                    case 2:
                    case 3:
                    case 4:
                    case 5:
                        press (input, pick (30, 90), pick (0, 3) == 0 ? pick (1, 16) : pick (1, 3));
                        break;
                    case 6:
                    case 7:
                    case 8:
                    case 9:
                        release (input);
                        break;
                    case 10:
                        input.push_back (juce::MidiMessage::noteOff (pick (1, 16), pick (0, 127)));
                        break;
                    case 11:
                        if (pick (0, 1) == 0)
                            processor.selectBankFromHistory ((uint64_t) pick (0, 3));
                        else
                            processor.selectBankFromPack (0, (uint64_t) pick (0, 2));
                        break;
                    case 12:
                        if (auto bank = processor.getCurrentBank(); bank != nullptr && ! bank->chords.empty())
                            bank->chords[(size_t) pick (0, (int) bank->chords.size() - 1)].transpose = (int8_t) pick (-24, 24);
                        break;
                    case 13:
                        player.strumDelayMs = pick (0, 150);
                        player.strumHumanize = pick (0, 100) / 100.0;
                        break;
                    case 14:
                        player.velocityLevel = (uint8_t) pick (0, 127);
                        player.velocityHumanize = (uint8_t) pick (0, 70);
                        break;
                    default:
                        player.setStrumDirection (pick (0, 3));
                        break;
                }
            }

            downstream.receive (runner.run (blockSizes[(size_t) pick (0, (int) blockSizes.size() - 1)], input));
            ASSERT_LE (player.getNumScheduled(), ChordPlayer::queueCapacity);
        }

        std::vector<juce::MidiMessage> releases;
        for (const auto& [key, channel] : held)
            releases.push_back (juce::MidiMessage::noteOff (channel, key));

        downstream.receive (runner.run (1, releases));

        for (int block = 0; block < 5; ++block)
            downstream.receive (runner.run (4096));

        EXPECT_EQ (player.getNumScheduled(), 0) << "seed " << seed;
        EXPECT_EQ (downstream.numSounding(), 0) << "seed " << seed;
        EXPECT_EQ (downstream.badVelocities, 0) << "seed " << seed;

        int counted = 0;
        for (int channel = 1; channel <= 16; ++channel)
            for (int pitch = 0; pitch < 128; ++pitch)
                counted += player.getSoundingCount (channel, pitch);

        EXPECT_EQ (counted, 0) << "seed " << seed << ": every note the player counts as sounding has ended";

        for (int key = 0; key < 128; ++key)
            EXPECT_FALSE (player.isInputHeld (key)) << "seed " << seed << ", key " << key;
    }
}
