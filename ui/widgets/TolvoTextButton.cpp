/*
 * Creates an unnamed text button that records its text width in a fixed font.
 */
#include "ui/widgets/TolvoTextButton.h"

#include <cmath>

TolvoTextButton::TolvoTextButton()
    : juce::TextButton (juce::String())
{
}

TolvoTextButton::~TolvoTextButton() = default;

int TolvoTextButton::setTextAndMeasure (const juce::String& newText)
{
    setButtonText (newText);
    // The font is fixed at height 19 regardless of the look-and-feel, so the width is independent
    // of it.
    textWidth = (int) std::ceil (juce::Font (19.0f).getStringWidthFloat (newText));
    return textWidth;
}
