/*
 * Shows a lilac strip with a left-hand black prompt and a right-aligned button sized to its text.
 * Clicking the button sends the new-session route through the app's route event. The button uses
 * the shared look-and-feel, which the destructor detaches.
 */
#include "ui/widgets/StartSessionComponent.h"

#include "core/TolvoApp.h"
#include "core/UiTexts.h"
#include "ui/style/CustomLookAndFeel.h"

StartSessionComponent::StartSessionComponent()
{
    promptLabel.setText (TRANS (tolvo::texts::differentIdea), juce::dontSendNotification);
    promptLabel.setFont (juce::Font (19.0f));
    promptLabel.setColour (juce::Label::textColourId, juce::Colours::black);
    addAndMakeVisible (promptLabel);

    startButton.setTextAndMeasure (TRANS (tolvo::texts::startNewSession));
    // The route is sent asynchronously instead of acting inside the click handler.
    startButton.onClick = [] {
        TolvoApp::getInstance().routeEvent.sendAsync (Route::newSession);
    };
    startButton.setLookAndFeel (&CustomLookAndFeel::getInstance());
    startButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    startButton.setComponentID ("startSession");
    addAndMakeVisible (startButton);
}

StartSessionComponent::~StartSessionComponent()
{
    startButton.setLookAndFeel (nullptr);
}

void StartSessionComponent::paint (juce::Graphics& g)
{
    g.fillAll (CustomLookAndFeel::getInstance().lilac);
}

void StartSessionComponent::resized()
{
    // The prompt's height is capped at 40, and both extents are clamped so they never go negative.
    promptLabel.setBounds (10, 0, juce::jmax (0, getWidth() - 20), juce::jmax (0, juce::jmin (getHeight(), 40)));
    const auto bw = startButton.textWidth + 45;
    // The button is its text width plus 45, with a 17 px right margin. For example, a width of 400
    // and textWidth of 135 give bw = 180 and x = 203.
    startButton.setBounds (getWidth() - bw - 17, 5, bw, 30);
}
