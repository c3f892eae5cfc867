/*
 * Shows the user's credit balance as text centred inside a rounded accent outline. The constructor
 * loads the app state, shows the current balance and subscribes to balance changes. Each change
 * replaces the text, measures it again and re-centres the label. The destructor drops the
 * subscription before detaching the shared look-and-feel.
 */
#include "ui/widgets/CreditsComponent.h"

#include "core/TolvoApp.h"
#include "core/UiTexts.h"
#include "ui/style/CustomLookAndFeel.h"

juce::String CreditsComponent::creditsText (int32_t balance)
{
    // The number is shown up to and including 100000. For example, 250 gives "250 Credits", while
    // 100001 gives the translated "Unlimited" word.
    const auto amount = balance <= 100000 ? juce::String (balance) : TRANS (tolvo::texts::unlimited);
    return amount + " " + TRANS (tolvo::texts::credits);
}

CreditsComponent::CreditsComponent()
{
    auto& style = CustomLookAndFeel::getInstance();
    creditsLabel.setLookAndFeel (&style);
    creditsLabel.setFont (juce::Font (19.0f));
    creditsLabel.setColour (juce::Label::textColourId, style.accent);

    auto& app = TolvoApp::getInstance();
    app.ensureLoaded();
    creditsLabel.setTextAndMeasure (creditsText (app.credits));

    // The callback captures this, so it must not outlive the component. Calling resized()
    // re-centres the label after its width changes.
    creditsListener = app.creditsEvent.on ([this] (int balance) {
        creditsLabel.setTextAndMeasure (creditsText (balance));
        resized();
    });

    addAndMakeVisible (creditsLabel);
}

CreditsComponent::~CreditsComponent()
{
    creditsListener.reset();
    creditsLabel.setLookAndFeel (nullptr);
}

void CreditsComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    g.setColour (CustomLookAndFeel::getInstance().accent);
    // Insetting by half a pixel puts the 1 px stroke on pixel centres. jmax stops the rectangle
    // going negative at zero size.
    g.drawRoundedRectangle ({ 0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f) }, 14.0f, 1.0f);
}

void CreditsComponent::resized()
{
    const auto lh = (int) creditsLabel.getFont().getHeight();
    const auto tw = creditsLabel.textWidth;
    // For example, a width of 200 and tw of 90 give x = (200 - 90 - 10) / 2 = 50 and a label width
    // of 100, with 5 px padding on each side.
    creditsLabel.setBounds ((getWidth() - tw - 10) / 2, (getHeight() - lh) / 2, tw + 10, lh);
}
