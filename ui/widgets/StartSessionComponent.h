// The lilac strip that offers to start a new session: a prompt text and a
// black "Start new session" button that sends every open editor of the
// plug-in file to the new-session screen.
#pragma once

#include "ui/widgets/TolvoTextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

class StartSessionComponent : public juce::Component
{
public:
    StartSessionComponent();
    ~StartSessionComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Label promptLabel;
    TolvoTextButton startButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StartSessionComponent)
};
