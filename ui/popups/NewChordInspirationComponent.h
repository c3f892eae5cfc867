// Popup 4: example prompts for a new chord bank.
#pragma once

#include "ui/popups/PopupComponent.h"

#include <array>

//==============================================================================
/** "Example chord prompts": nine example prompts (shown in English in every
    language, each between double quotes) and a "Got it!" button that asks to close. */
class NewChordInspirationComponent : public PopupComponent
{
public:
    static constexpr int popupWidth = 500;
    static constexpr int popupHeight = 620;

    NewChordInspirationComponent();
    ~NewChordInspirationComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The example prompts, in order (exactly as shown, quotes included). */
    static const std::array<juce::String, 9>& examplePrompts();

    juce::Label titleLabel;
    std::array<juce::TextEditor, 9> exampleEditors;
    juce::TextButton dismissButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewChordInspirationComponent)
};
