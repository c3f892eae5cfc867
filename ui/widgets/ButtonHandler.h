// One click function for several buttons: register the handler with each
// button (juce::Button::addListener) and tell the buttons apart inside it.
// The handler must outlive its registrations.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class ButtonHandler : public juce::Button::Listener
{
public:
    explicit ButtonHandler (std::function<void (juce::Button*)> function);
    ~ButtonHandler() override;

    void buttonClicked (juce::Button* button) override;

    std::function<void (juce::Button*)> handler;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonHandler)
};
