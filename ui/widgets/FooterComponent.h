// The black strip at the bottom of a screen: "Powered by " and the maker's
// link, read as one centred line.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class FooterComponent : public juce::Component
{
public:
    FooterComponent();
    ~FooterComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Label poweredByLabel;
    juce::HyperlinkButton makerLink;
    juce::Font font { 19.0f };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FooterComponent)
};
