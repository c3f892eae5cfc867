// Popup 4: example prompts for a new chord bank.
#pragma once

#include "ui/popups/ExampleListPopup.h"

//==============================================================================
/** "Example chord prompts": nine example prompts (shown in English in every
    language, each between double quotes) and a "Got it!" button that asks to close. */
class NewChordInspirationComponent : public ExampleListPopup<9>
{
public:
    static constexpr int popupWidth = 500;
    static constexpr int popupHeight = 620;

    NewChordInspirationComponent();
    ~NewChordInspirationComponent() override;

    /** The example prompts, in order (exactly as shown, quotes included). */
    static const std::array<juce::String, 9>& examplePrompts();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewChordInspirationComponent)
};
