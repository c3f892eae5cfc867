/*
 * Builds the waiting popup: a yellow label and a cancel button. The button and the Escape key both
 * lead to cancelRequest. Escape reaches the popup because it asks for keyboard focus and grabs it
 * whenever it becomes visible or is put on screen. It paints its own dark rounded panel through a
 * static helper that other panels can call, and lays out the label above a 34-pixel button strip
 * at the bottom.
 */
#include "ui/popups/GeneratingComponent.h"

#include "core/TolvoApp.h"
#include "core/UiTexts.h"
#include "ui/style/CustomLookAndFeel.h"

GeneratingComponent::GeneratingComponent()
{
    label.setText (juce::translate (tolvo::texts::generatingNewChords), juce::dontSendNotification);
    label.setFont (juce::Font (22.0f));
    label.setColour (juce::Label::textColourId, juce::Colour (0xFFF9CC04));

    cancelButton.setTextAndMeasure (juce::translate ("Cancel"));
    cancelButton.setLookAndFeel (&CustomLookAndFeel::getInstance());
    cancelButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    cancelButton.onClick = [this] { cancelRequest(); };

    // Without this, grabKeyboardFocus is ignored and keyPressed never sees Escape.
    setWantsKeyboardFocus (true);
    addAndMakeVisible (label);
    addAndMakeVisible (cancelButton);
}

GeneratingComponent::~GeneratingComponent() = default;

void GeneratingComponent::cancelRequest()
{
    // The cancel flag and the cancelled mark are set before the event goes out,
    // so its listeners already see a cancelled request.
    TolvoApp::getInstance().cancelGeneration();
}

void GeneratingComponent::visibilityChanged()
{
    if (isVisible() && isShowing())
        grabKeyboardFocus();
}

void GeneratingComponent::parentHierarchyChanged()
{
    // The overlay adds this popup before its owner puts the overlay on screen, so
    // the focus is taken again once the popup is really showing.
    if (isShowing() && ! hasKeyboardFocus (false))
        grabKeyboardFocus();
}

void GeneratingComponent::paintGeneratingPanel (juce::Graphics& g, int width, int height)
{
    // The half-pixel inset puts the 1-pixel outline on pixel centres, and jmax keeps a zero width
    // or height from making a negative rectangle.
    const juce::Rectangle<float> r (0.5f, 0.5f, (float) juce::jmax (0, width - 1), (float) juce::jmax (0, height - 1));
    constexpr float corner = 10.0f;

    juce::Path outline;
    outline.addRoundedRectangle (r, corner);
    // Clipping to the outline keeps fillAll out of the corners outside the rounding.
    g.reduceClipRegion (outline);
    g.fillAll (juce::Colour (0xFF1A1A1A));
    g.setColour (juce::Colour (0xFF4B4B4B));
    g.drawRoundedRectangle (r, corner, 1.0f);
}

void GeneratingComponent::paint (juce::Graphics& g)
{
    paintGeneratingPanel (g, getWidth(), getHeight());
}

bool GeneratingComponent::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        cancelRequest();
        return true;
    }
    // Other keys go unhandled, so they pass on to the parents.
    return false;
}

void GeneratingComponent::resized()
{
    // At 450 by 210 the content is (30, 20, 390, 170), the strip starts at 156, the button lands
    // at (165, 156) and the label gets (30, 20, 390, 136).
    const juce::Rectangle<int> content (30, 20, juce::jmax (0, getWidth() - 60), juce::jmax (0, getHeight() - 40));
    const int stripHeight = juce::jmin (34, content.getHeight());
    const auto strip = content.withTop (content.getBottom() - stripHeight);

    cancelButton.setBounds (30 + (content.getWidth() - 120) / 2, strip.getY() + (strip.getHeight() - 34) / 2, 120, 34);
    label.setBounds (content.withBottom (strip.getY()));

    if (label.getJustificationType() != juce::Justification::centred)
        label.setJustificationType (juce::Justification::centred);
}
