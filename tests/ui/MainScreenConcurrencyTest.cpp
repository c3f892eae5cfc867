// The main screen's controls write the chord engine while an audio thread plays
// chords through processBlock: sliders, the direction control, transpose and
// favourite on the message thread, keys and block processing on the other. Run
// under ThreadSanitizer this must report nothing.
#include "../ProcessorTestUtils.h"
#include "../TestUtils.h"

#include "ui/screens/MainComponent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tolvo::test;

TEST (MainScreenConcurrency, ControlsWriteTheEngineWhileBlocksPlayChords)
{
    auto bank = makeBank ("Live", { { 60, { 60, 64, 67 } }, { 62, { 62, 65, 69, 72 } }, { 64, { 64, 67, 71 } } });
    addHistoryEntry (bank);

    OrvatolvoAudioProcessor processor;
    BlockRunner runner (processor, 48000.0, 256);
    processor.selectBankFromHistory (0);

    auto main = std::make_unique<MainComponent> (processor);
    main->setSize (830, 733);
    runMessageLoopFor (20);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&] {
        const int keys[] { 60, 62, 64, 66 };
        std::vector<juce::MidiMessage> on, off;
        int step = 0;

        while (! stop.load())
        {
            const auto key = keys[step % 4];
            on = { juce::MidiMessage::noteOn (1, key, (juce::uint8) 100) };
            off = { juce::MidiMessage::noteOff (1, key) };
            runner.run (256, on);
            runner.run (256);
            runner.run (256, off);
            ++step;
            blocks.fetch_add (1);
        }
    });

    juce::Random random (42);
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &main->directionControl, &main->directionControl, now, {}, now, 1, false);

    // Well inside the processor's 3000 ms start-up job, whose thread this test does not exercise.
    const auto end = juce::Time::getMillisecondCounter() + 800;

    while (juce::Time::getMillisecondCounter() < end)
    {
        for (auto* slider : { &main->levelSlider, &main->velocityHumanizeSlider, &main->spreadSlider, &main->strumHumanizeSlider })
            slider->setValue (slider->getMinimum() + random.nextDouble() * (slider->getMaximum() - slider->getMinimum()),
                              juce::sendNotificationSync);

        main->directionControl.mouseUp (click);

        // Clicks on the input keyboard go through the processor's FIFO too.
        processor.inputKeyboardState.noteOn (1, 62, 1.0f);
        processor.inputKeyboardState.noteOff (1, 62, 0.0f);

        for (auto* button : { static_cast<juce::Button*> (&main->transposeUpButton), static_cast<juce::Button*> (&main->transposeDownButton),
                              static_cast<juce::Button*> (&main->favoriteButton), static_cast<juce::Button*> (&main->resetButton) })
            button->triggerClick();

        // Delivers the clicks and the engine's note events, which move the shown chord.
        runMessageLoopFor (2);
    }

    stop = true;
    audio.join();

    EXPECT_GT (blocks.load(), 10);
    main.reset();
    runMessageLoopFor (20);

    for (const auto& chord : bank->chords)
        EXPECT_LE (std::abs ((int) chord.transpose.load()), 127);
}
