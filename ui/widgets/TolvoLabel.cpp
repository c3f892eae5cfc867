/*
 * Creates an empty label whose setTextAndMeasure stores the text width.
 */
#include "ui/widgets/TolvoLabel.h"

#include <cmath>

TolvoLabel::TolvoLabel()
    : juce::Label (juce::String(), juce::String())
{
}

TolvoLabel::~TolvoLabel() = default;

int TolvoLabel::setTextAndMeasure (const juce::String& newText)
{
    setText (newText, juce::dontSendNotification);
    // The measurement uses the current font, so call setFont before this method.
    textWidth = (int) std::ceil (getFont().getStringWidthFloat (newText));
    return textWidth;
}
