#include "ui/popups/CustomViewportContainer.h"

namespace tolvo
{
CustomViewportContainer::CustomViewportContainer()
{
    addAndMakeVisible (viewport);
}

CustomViewportContainer::~CustomViewportContainer()
{
    viewport.setViewedComponent (nullptr, false);
}

void CustomViewportContainer::showComponent (juce::Component& content)
{
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarThickness (10);
}

void CustomViewportContainer::setViewPosition (int x, int y)
{
    viewport.setViewPosition (x, y);
}

void CustomViewportContainer::resized()
{
    viewport.setBounds (getLocalBounds().reduced (10));
}

void CustomViewportContainer::paint (juce::Graphics& g)
{
    const juce::Rectangle<float> r (0.5f, 0.5f, (float) juce::jmax (0, getWidth() - 1), (float) juce::jmax (0, getHeight() - 1));
    constexpr float corner = 12.0f;

    juce::Path panel;
    panel.addRoundedRectangle (r, corner);

    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (panel);
        g.fillAll (juce::Colour (0xFF000000));
    }

    if (drawOutline)
    {
        g.setColour (juce::Colour (0xFF555555));
        g.drawRoundedRectangle (r, corner, 1.1f);
    }
}
} // namespace tolvo
