// Popup 6: shown while a new-session or modify request runs.
#pragma once

#include "ui/popups/PopupComponent.h"
#include "ui/widgets/TolvoTextButton.h"

//==============================================================================
/** "Generating new chords..." with a "Cancel" button; Escape does the same as the
    button. Cancelling sets the client's cancel flag and the application's
    cancelled mark, then announces that no request is in progress; whoever shows
    this popup takes it away on that event. It never asks to close by itself. */
class GeneratingComponent : public PopupComponent
{
public:
    static constexpr int popupWidth = 450;
    static constexpr int popupHeight = 210;

    GeneratingComponent();
    ~GeneratingComponent() override;

    /** The cancel steps: cancel flag, cancelled mark, request-in-progress false (in this order). */
    void cancelRequest();

    /** Takes the keyboard focus whenever the popup becomes visible on screen, so
        Escape reaches keyPressed without a click. */
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    /** The rounded 0xFF1A1A1A panel outlined in 0xFF4B4B4B, also painted by the modify panel. */
    static void paintGeneratingPanel (juce::Graphics& g, int width, int height);

    juce::Label label;
    TolvoTextButton cancelButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GeneratingComponent)
};
