// Popup 9: where to get more credits.
#pragma once

#include "ui/popups/PopupComponent.h"

//==============================================================================
/** "Need More Credits?": a button to the plans page, links to the survey form
    and to the account overview (referrals), and a "Close" button that asks to
    close. None of the web actions closes the popup. */
class NeedMoreCreditsComponent : public PopupComponent
{
public:
    static constexpr int popupWidth = 475;
    static constexpr int popupHeight = 385;

    NeedMoreCreditsComponent();
    ~NeedMoreCreditsComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Label titleLabel;
    juce::Label buyLabel;
    juce::Label earnLabel;
    juce::HyperlinkButton surveyLink;
    juce::HyperlinkButton referralLink;
    juce::TextButton dismissButton;
    juce::TextButton buyButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NeedMoreCreditsComponent)
};
