// The user's credit balance, in accent text inside a rounded accent outline.
// It follows TolvoApp's balance from construction to destruction; the owner
// sizes it from creditsLabel.textWidth.
#pragma once

#include "core/TolvoChangeEvent.h"
#include "ui/widgets/TolvoLabel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>

class CreditsComponent : public juce::Component
{
public:
    CreditsComponent();
    ~CreditsComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** "250 Credits"; "Unlimited Credits" above 100000 (both words translated). */
    static juce::String creditsText (int32_t balance);

    TolvoLabel creditsLabel;
    std::unique_ptr<TolvoChangeListener> creditsListener;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CreditsComponent)
};
