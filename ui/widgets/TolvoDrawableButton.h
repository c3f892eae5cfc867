// A drawable button without images of its own: the look-and-feel draws it
// completely (icon, tile and text) from its component id and properties. It
// remembers the pixel width of its text for the screen's layout.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TolvoDrawableButton : public juce::DrawableButton
{
public:
    TolvoDrawableButton();
    ~TolvoDrawableButton() override;

    /** Sets the button text and measures it in JUCE's default label font, rounded
        up; returns that width. */
    int setTextAndMeasure (const juce::String& newText);

    /** The width measured by the last setTextAndMeasure; 0 before the first. */
    int textWidth = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TolvoDrawableButton)
};
