// A text button that remembers the pixel width of its text (in the plain
// height-19 font that the look-and-feel draws most buttons with), so that a
// screen can size it to its text in resized().
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TolvoTextButton : public juce::TextButton
{
public:
    TolvoTextButton();
    ~TolvoTextButton() override;

    /** Sets the button text and measures it in a plain font of height 19 with the
        default typeface, rounded up; returns that width. */
    int setTextAndMeasure (const juce::String& newText);

    /** The width measured by the last setTextAndMeasure; 0 before the first. */
    int textWidth = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TolvoTextButton)
};
