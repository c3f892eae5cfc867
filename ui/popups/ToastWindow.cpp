/*
 * Builds and lays out the notice: a text label centred in the component and a close button. Both
 * the button and the timer end in timerCallback, the single path that stops the timer, notifies
 * the owner and detaches the notice from its parent.
 */
#include "ui/popups/ToastWindow.h"

#include "core/UiTexts.h"
#include "ui/style/CustomLookAndFeel.h"

ToastWindow::ToastWindow()
{
    closeButton.setButtonText ({});
    closeButton.setComponentID ("closeButtonToast");
    closeButton.setLookAndFeel (&CustomLookAndFeel::getInstance());
    closeButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // A click takes the same path as the timeout, so both ways of closing behave alike.
    closeButton.onClick = [this] { timerCallback(); };

    label.setText (juce::translate (tolvo::texts::chordsGenerated), juce::dontSendNotification);
    label.setFont (juce::Font (19.0f));
    label.setColour (juce::Label::textColourId, juce::Colour (0xFF000000));

    addAndMakeVisible (closeButton);
    addAndMakeVisible (label);
}

ToastWindow::~ToastWindow()
{
    stopTimer();
}

void ToastWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFFF9CC04));
    g.setColour (juce::Colour (0xFF000000));
    g.drawRect (getLocalBounds().toFloat(), 1.0f);
}

void ToastWindow::resized()
{
    closeButton.setBounds (260, 3, 90, 34);
    // The label is 150×25 and centred; in a 300×40 notice it sits at (75, 7).
    label.setBounds ((getWidth() - 150) / 2, (getHeight() - 25) / 2, 150, 25);
}

void ToastWindow::timerCallback()
{
    stopTimer();

    // The owner's callback may rearrange (or even destroy) its children.
    const juce::Component::SafePointer<ToastWindow> self (this);
    if (onClose)
        onClose();

    // If onClose destroyed this component, reaching members or the parent would touch freed
    // memory, so it stops here.
    if (self == nullptr)
        return;

    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
}
