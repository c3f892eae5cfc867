/*
 * Shared helpers of the popups. requestClose hands closing to whatever callback the owner
 * installed. The add and setup helpers configure a child control, give it the shared look-and-feel
 * where needed and add it as a visible child. paintBlackPanel draws the common rounded background.
 * A derived popup calls these from its constructor and its paint, and wires its closing buttons to
 * requestClose.
 */
#include "ui/popups/PopupComponent.h"

#include "ui/style/CustomLookAndFeel.h"

void PopupComponent::setOnClose (std::function<void()> callback)
{
    onClose = std::move (callback);
}

void PopupComponent::requestClose()
{
    if (onClose)
        onClose();
}

void PopupComponent::setupReadOnlyEditor (juce::TextEditor& editor, const juce::String& text, const juce::Font& font)
{
    auto& sharedLookAndFeel = CustomLookAndFeel::getInstance();
    // Only reassigns the look-and-feel when it differs, so calling this again on the same editor
    // does not set it a second time.
    if (&editor.getLookAndFeel() != &sharedLookAndFeel)
        editor.setLookAndFeel (&sharedLookAndFeel);

    editor.setMultiLine (true, true);
    editor.setFont (font);
    editor.setReadOnly (true);
    editor.setCaretVisible (false);
    editor.setScrollbarsShown (false);
    // false: the text is replaced without sending a change message to the editor's listeners.
    editor.setText (text, false);
    addAndMakeVisible (editor);
}

void PopupComponent::paintBlackPanel (juce::Graphics& g, int width, int height, float radius, juce::Colour outline,
                                      float outlineThickness)
{
    // A half-pixel inset with one pixel less width and height keeps a 1 px outline on pixel
    // centres inside the bounds; 460×220 gives (0.5, 0.5, 459, 219). jmax keeps a zero-size
    // component from producing a negative rectangle.
    const juce::Rectangle<float> inset (0.5f, 0.5f, (float) juce::jmax (0, width - 1), (float) juce::jmax (0, height - 1));

    juce::Path panel;
    panel.addRoundedRectangle (inset, radius);

    {
        // The clip is restored before the outline is drawn, so the fill stops at the rounded
        // corners but the stroke is not cut by the same path.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (panel);
        g.fillAll (juce::Colour (0xFF000000));
    }

    if (outlineThickness > 0.0f)
    {
        g.setColour (outline);
        g.drawRoundedRectangle (inset, radius, outlineThickness);
    }
}

void PopupComponent::addPopupLabel (juce::Label& label, const juce::String& text, float fontHeight,
                                    std::optional<juce::Colour> colour, bool centred)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (fontHeight));
    if (colour)
        label.setColour (juce::Label::textColourId, *colour);
    if (centred)
        label.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (label);
}

void PopupComponent::addPopupButton (juce::TextButton& button, const juce::String& text, const juce::String& componentId,
                                     std::function<void()> onClick)
{
    button.setButtonText (text);
    auto& sharedLookAndFeel = CustomLookAndFeel::getInstance();
    if (&button.getLookAndFeel() != &sharedLookAndFeel)
        button.setLookAndFeel (&sharedLookAndFeel);
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    button.setComponentID (componentId);
    // An empty onClick leaves whatever click action the button already had.
    if (onClick)
        button.onClick = std::move (onClick);
    addAndMakeVisible (button);
}
