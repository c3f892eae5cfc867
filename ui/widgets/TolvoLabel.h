// A label that remembers the pixel width of its text, so that a screen can
// size it to its text in resized().
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TolvoLabel : public juce::Label
{
public:
    TolvoLabel();
    ~TolvoLabel() override;

    /** Sets the text without notification and measures it in the label's current
        font, rounded up to a whole pixel; returns that width. */
    int setTextAndMeasure (const juce::String& newText);

    /** The width measured by the last setTextAndMeasure; 0 before the first. */
    int textWidth = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TolvoLabel)
};
