/*
 * Wraps a JUCE viewport in a painted panel: the viewport fills the panel minus a 10-pixel margin
 * and scrolls a component that the caller keeps alive.
 */
#include "ui/popups/CustomViewportContainer.h"

#include "ui/popups/PopupComponent.h"

namespace tolvo
{
CustomViewportContainer::CustomViewportContainer()
{
    addAndMakeVisible (viewport);
}

CustomViewportContainer::~CustomViewportContainer()
{
    // False detaches the shown component without deleting it, leaving its lifetime to its owner.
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
    PopupComponent::paintBlackPanel (g, getWidth(), getHeight(), 12.0f, juce::Colour (0xFF555555), drawOutline ? 1.1f : 0.0f);
}
} // namespace tolvo
