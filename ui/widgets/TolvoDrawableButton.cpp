/*
 * Creates a drawable button with an empty name and the ImageFitted style, and records its text
 * width.
 */
#include "ui/widgets/TolvoDrawableButton.h"

#include <cmath>

TolvoDrawableButton::TolvoDrawableButton()
    : juce::DrawableButton (juce::String(), juce::DrawableButton::ImageFitted)
{
}

TolvoDrawableButton::~TolvoDrawableButton() = default;

int TolvoDrawableButton::setTextAndMeasure (const juce::String& newText)
{
    setButtonText (newText);
    // A fresh label supplies JUCE's default label font, so the button's own font never affects the
    // width.
    const juce::Label freshLabel;
    textWidth = (int) std::ceil (freshLabel.getFont().getStringWidthFloat (newText));
    return textWidth;
}
