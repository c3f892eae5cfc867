// Popup 3: examples of follow-up prompts that modify the current chord bank.
#pragma once

#include "ui/popups/ExampleListPopup.h"

//==============================================================================
/** "Chord modification examples": eight example texts and a "Got it!" button
    that asks to close. The title and the examples are shown in English in
    every language. */
class ChordInspirationComponent : public ExampleListPopup<8>
{
public:
    static constexpr int popupWidth = 500;
    static constexpr int popupHeight = 650;

    ChordInspirationComponent();
    ~ChordInspirationComponent() override;

    /** The example texts, in order (exactly as shown). */
    static const std::array<juce::String, 8>& exampleTexts();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordInspirationComponent)
};
