// A short notice at the top of the main screen when a request ends.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

//==============================================================================
/** A 300 by 40 yellow notice ("Chords generated!" unless the owner sets another
    text) that takes itself off its parent after 3500 ms or when its close button
    is clicked. The owner keeps it and may show it again; a new show restarts the
    count. Message thread only. */
class ToastWindow : public juce::Component,
                    public juce::Timer
{
public:
    static constexpr int showMilliseconds = 3500;

    ToastWindow();
    ~ToastWindow() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Stops the timer, calls onClose when set, and leaves the parent (if any). */
    void timerCallback() override;

    std::function<void()> onClose;
    juce::DrawableButton closeButton { "Close", juce::DrawableButton::ImageFitted };
    juce::Label label;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToastWindow)
};
