/*
 * Draws a black strip showing white "Powered by" text followed by a hyperlink to the maker's home
 * page. resized() measures both texts in the label's font and centres the pair as one run.
 */
#include "ui/widgets/FooterComponent.h"

#include "core/UiTexts.h"
#include "ui/WebPages.h"

#include <cmath>

FooterComponent::FooterComponent()
    : makerLink ("Orva", tolvo::web::home())
{
    poweredByLabel.setFont (font);
    addAndMakeVisible (poweredByLabel);
    poweredByLabel.setText (TRANS (tolvo::texts::poweredBy), juce::dontSendNotification);
    poweredByLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    poweredByLabel.setJustificationType (juce::Justification::centred);

    makerLink.setColour (juce::HyperlinkButton::textColourId, juce::Colours::white);
    addAndMakeVisible (makerLink);
}

FooterComponent::~FooterComponent() = default;

void FooterComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void FooterComponent::resized()
{
    const auto labelFont = poweredByLabel.getFont();
    // Both widths are rounded up so the texts are never clipped. The link text is measured in the
    // label's font.
    const auto d = (int) std::ceil (labelFont.getStringWidthFloat (poweredByLabel.getText()));
    const auto c = (int) std::ceil (labelFont.getStringWidthFloat ("Orva"));
    // For example, a width of 300, d of 80 and c of 40 give x0 = 90.
    const auto x0 = (getWidth() - d - c) / 2;
    poweredByLabel.setBounds (x0, 0, d, getHeight());
    // In the same example the link starts at 163 and is 49 wide, overlapping the label's end by 7
    // px.
    makerLink.setBounds (x0 + d - 7, 3, c + 9, 24);
}
