// An audio thread plays chords through processBlock while the message thread
// selects banks, transposes, marks favourites, changes settings, clicks notes and
// saves and restores the state. Run under ThreadSanitizer in CI.
#include "ProcessorTestUtils.h"
#include "TestUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

using namespace tolvo::test;

// Only progress is checked at the end; any data race between the two threads is left to the
// sanitizer the run is built with.
TEST (ProcessorConcurrency, MessageThreadChangesWhileTheAudioThreadPlays)
{
    // Three history banks, each with one chord on every key from 48 to 71, whose lowest note (48,
    // 49 or 50) differs per bank, so a bank switch changes what the same key plays.
    for (int b = 0; b < 3; ++b)
    {
        auto bank = makeBank ("Bank " + juce::String (b), {});
        for (int key = 48; key < 72; ++key)
            bank->addChord (Chord ("chord", { 48 + b, 52, 55, 59, 62, 65 }), key);
        addHistoryEntry (bank);
    }
    // Two pack banks give selectBankFromPack the indexes 0 and 1 that the message thread picks
    // from below.
    addPack ("Pack", 2);

    auto processor = std::make_unique<OrvatolvoAudioProcessor>();
    BlockRunner runner (*processor, 48000.0, 256);
    auto& player = processor->player;

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<int> outputEvents { 0 };
    // The counter is atomic because the listener may run on the audio thread; token stays in scope
    // until the end of the test.
    const auto token = player.outputNoteEvents.addListener ([&] (uint8_t, bool) { ++outputEvents; });

    std::thread audio ([&] {
        // A fixed seed repeats the same keys and block lengths on every run, though the
        // interleaving with the message thread still varies.
        std::mt19937 rng (11);
        std::vector<juce::MidiMessage> input;

        while (! stop.load())
        {
            input.clear();
            // Keys 44 to 75 reach past the chord keys 48 to 71 on both sides, so blocks exercise
            // both chord and non-chord keys, on channel 1 or 2.
            const auto key = 44 + (int) (rng() % 32);
            input.push_back (rng() % 2 == 0 ? juce::MidiMessage::noteOn (1 + (int) (rng() % 2), key, (uint8_t) 100)
                                            : juce::MidiMessage::noteOff (1 + (int) (rng() % 2), key));
            // 32 to 231 samples, always within the 256-sample maximum the runner was prepared
            // with.
            runner.run (32 + (int) (rng() % 200), input);

            // What the main screen reads.
            juce::ignoreUnused (player.getLastTriggerKey(), player.isInputHeld (key));
            ++blocks;
        }
    });

    std::mt19937 rng (5);
    const auto end = juce::Time::getMillisecondCounter() + 1500;

    while (juce::Time::getMillisecondCounter() < end)
    {
        // Seven cases each race one kind of message-thread change against processBlock; the
        // default case runs the message loop for a millisecond.
        switch (rng() % 8)
        {
            case 0: processor->selectBankFromHistory (rng() % 3); break;
            case 1: processor->selectBankFromPack (0, rng() % 2); break;
            case 2:
                if (auto bank = processor->getCurrentBank())
                {
                    // Chords are edited in place while the audio thread may be reading them;
                    // transpose ranges from -12 to +12.
                    auto& chord = bank->chords[rng() % bank->chords.size()];
                    chord.transpose = (int8_t) ((int) (rng() % 25) - 12);
                    chord.favorited = ! chord.favorited.load();
                }
                break;
            case 3:
                player.strumDelayMs = (int32_t) (rng() % 150);
                player.strumHumanize = (double) (rng() % 100) / 100.0;
                player.velocityLevel = (uint8_t) (1 + rng() % 127);
                player.velocityHumanize = (uint8_t) (rng() % 70);
                player.setStrumDirection ((int32_t) (rng() % 4));
                break;
            case 4: processor->triggerNoteFromUi ((uint8_t) (48 + rng() % 24), rng() % 2 == 0); break;
            case 5:
            {
                juce::MemoryBlock state;
                // The round trip re-selects the bank and rewrites every player setting while
                // blocks are running.
                processor->getStateInformation (state);
                processor->setStateInformation (state.getData(), (int) state.getSize());
                break;
            }
            case 6: juce::ignoreUnused (player.getChordBank(), processor->getBankRef()); break;
            default: runMessageLoopFor (1); break;
        }
    }

    // The audio thread must be joined before the processor and the locals it captures by reference
    // go out of scope.
    stop = true;
    audio.join();
    // Lets work posted to the message loop during the run be handled while the processor still
    // exists.
    runMessageLoopFor (50);

    EXPECT_GT (blocks.load(), 100);
    EXPECT_GT (outputEvents.load(), 0);
}
