/*
 * A library row is a label that fills the row, plus a watcher that highlights the row while the
 * pointer is over it. Both the watcher and the row listen to nested children, so hovering over the
 * label changes the highlight and a mouse-up on the label runs the click action.
 */
#include "ui/popups/ChordLibraryRow.h"

namespace tolvo
{
void MouseWatcher::mouseEnter (const juce::MouseEvent&)
{
    if (onEnter)
        onEnter();
}

void MouseWatcher::mouseExit (const juce::MouseEvent&)
{
    if (onExit)
        onExit();
}

//==============================================================================
ChordLibraryRow::ChordLibraryRow (const juce::String& text, std::function<void()> clickAction)
    : onClick (std::move (clickAction))
{
    label.setFont (juce::Font (19.0f));
    label.setText (text, juce::dontSendNotification);
    label.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (label);

    watcher.onEnter = [this] { setHovered (true); };
    watcher.onExit = [this] { setHovered (false); };

    // Events of the label reach the row (and the watcher) as nested-child events.
    addMouseListener (&watcher, true);
    addMouseListener (this, true);
}

ChordLibraryRow::~ChordLibraryRow()
{
    removeMouseListener (this);
    removeMouseListener (&watcher);
}

void ChordLibraryRow::setHovered (bool isOver)
{
    hovered = isOver;
    label.setColour (juce::Label::textColourId, isOver ? juce::Colour (0xFFF9CC04) : juce::Colour (0xFFFFFFFF));
    repaint();
}

void ChordLibraryRow::mouseUp (const juce::MouseEvent& e)
{
    // Only a release that began on the label counts; because the label fills the row, that covers
    // any click on the row.
    if (e.originalComponent == &label && onClick)
        onClick();
}

void ChordLibraryRow::paint (juce::Graphics& g)
{
    // Rows under 6 high draw no bottom line.
    if (getHeight() < 6)
        return;

    g.setColour (hovered ? juce::Colour (0xFFF9CC04) : juce::Colour (0xFF555555));
    g.fillRect (0, getHeight() - 1, getWidth(), 1);
}

void ChordLibraryRow::resized()
{
    label.setBounds (getLocalBounds());
}
} // namespace tolvo
