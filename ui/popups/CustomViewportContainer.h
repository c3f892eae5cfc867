// A rounded black panel around a scrolling viewport.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tolvo
{
//==============================================================================
/** A viewport inset by 10 pixels in a black panel with corners of 12, outlined in
    0xFF555555 unless drawOutline is cleared. The viewed component is owned elsewhere. */
class CustomViewportContainer : public juce::Component
{
public:
    CustomViewportContainer();
    ~CustomViewportContainer() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Scrolls the viewport (the viewport clamps the position to its content). */
    void setViewPosition (int x, int y);

    /** Shows the component (not owned) with a vertical scroll bar 10 thick, no horizontal
        one, and no scrolling without a scroll bar. */
    void showComponent (juce::Component& content);

    juce::Viewport viewport;
    bool drawOutline = true;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomViewportContainer)
};
} // namespace tolvo
