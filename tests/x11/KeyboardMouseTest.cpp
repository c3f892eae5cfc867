// Mouse presses on the two keyboards in a real top-level window: the input
// keyboard plays the key through its state and the processor, the output
// keyboard (mouse off, as the main screen sets it up) ignores presses and drags.
#include "ProcessorTestUtils.h"
#include "TestUtils.h"

#include "ui/screens/CustomMidiKeyboardComponent.h"

#include <gtest/gtest.h>

#include <set>

using namespace tolvo::test;

namespace
{
juce::MouseEvent pressAt (juce::Component& target, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys::leftButtonModifier,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &target, &target, now, position, now, 1, false);
}
} // namespace

TEST (KeyboardMouse, InputKeyPlaysAndOutputKeyboardIgnoresPresses)
{
    addHistoryEntry (makeBank ("Mouse", { { 60, { 60, 64, 67 } } }));
    OrvatolvoAudioProcessor processor;
    BlockRunner runner (processor);
    processor.player.strumDelayMs = 0;
    processor.selectLatestBank();

    juce::Component window;
    CustomMidiKeyboardComponent input (processor.inputKeyboardState, juce::KeyboardComponentBase::horizontalKeyboard, processor, true);
    CustomMidiKeyboardComponent output (processor.outputKeyboardState, juce::KeyboardComponentBase::horizontalKeyboard, processor, false);
    output.hideChordMarkers = true;
    output.mouseEnabled = false;
    output.setWantsKeyboardFocus (false);

    Keyboard2Listener listener (processor);
    processor.inputKeyboardState.addListener (&listener);

    window.setSize (760, 140);
    input.setBounds (0, 0, 760, 60);
    output.setBounds (0, 80, 760, 60);
    for (auto* k : { &input, &output })
    {
        k->setLowestVisibleKey (48);
        window.addAndMakeVisible (k);
    }
    window.addToDesktop (0);
    window.setVisible (true);
    runMessageLoopFor (50);

    // A press on the output keyboard, and a drag across it, play nothing.
    output.mouseDown (pressAt (output, output.getRectangleForKey (60).getCentre()));
    output.mouseDrag (pressAt (output, output.getRectangleForKey (62).getCentre()));
    EXPECT_FALSE (processor.outputKeyboardState.isNoteOn (1, 60));
    EXPECT_FALSE (processor.outputKeyboardState.isNoteOn (1, 62));

    // A press on the input keyboard goes through its state to the processor.
    input.mouseDown (pressAt (input, input.getRectangleForKey (60).getCentre()));
    EXPECT_TRUE (processor.inputKeyboardState.isNoteOn (1, 60));

    std::set<int> notes;
    for (int i = 0; i < 3; ++i)
        for (const auto& m : (runner.run (480), runner.messages()))
            if (m.isNoteOn())
                notes.insert (m.getNoteNumber());
    EXPECT_EQ (notes, (std::set<int> { 60, 64, 67 }));

    input.mouseUp (pressAt (input, input.getRectangleForKey (60).getCentre()));
    EXPECT_FALSE (processor.inputKeyboardState.isNoteOn (1, 60));

    processor.inputKeyboardState.removeListener (&listener);
    window.removeFromDesktop();
}
