/*
 * Builds the credits popup from top to bottom: the title, a line and button for buying on the
 * plans page, a line about free credits, and links to the survey and account pages. Last comes a
 * close button that asks to close. resized stacks them in the same order, each below the previous
 * one's bottom.
 */
#include "ui/popups/NeedMoreCreditsComponent.h"

#include "core/UiTexts.h"
#include "ui/WebPages.h"

namespace
{
void setUpLink (juce::HyperlinkButton& link, const juce::String& text, const juce::URL& page)
{
    link.setButtonText (text);
    // A HyperlinkButton opens its URL when clicked, so the links need no onClick.
    link.setURL (page);
    link.setColour (juce::HyperlinkButton::textColourId, juce::Colour (0xFFF9CC04));
}
} // namespace

NeedMoreCreditsComponent::NeedMoreCreditsComponent()
{
    const juce::Colour white (0xFFFFFFFF);

    // Added in their order from top to bottom.
    addPopupLabel (titleLabel, juce::translate (tolvo::texts::needMoreCredits), 24.0f, juce::Colour (0xFFF9CC04), true);
    addPopupLabel (buyLabel, juce::translate (tolvo::texts::buyCreditsOnWebsite), 19.0f, white, true);
    addPopupButton (buyButton, juce::translate (tolvo::texts::buyCredits), "yesButton",
                    [] { tolvo::web::open (tolvo::web::plans()); });
    addPopupLabel (earnLabel, juce::translate (tolvo::texts::earnCreditsForFree), 19.0f, white, true);

    setUpLink (surveyLink, juce::translate (tolvo::texts::fillOutSurvey), tolvo::web::survey());
    addAndMakeVisible (surveyLink);
    setUpLink (referralLink, juce::translate (tolvo::texts::inviteFriends), tolvo::web::account());
    addAndMakeVisible (referralLink);

    addPopupButton (dismissButton, juce::translate (tolvo::texts::close), "dismissButton", [this] { requestClose(); });
}

NeedMoreCreditsComponent::~NeedMoreCreditsComponent() = default;

void NeedMoreCreditsComponent::paint (juce::Graphics& g)
{
    paintBlackPanel (g, getWidth(), getHeight());
}

void NeedMoreCreditsComponent::resized()
{
    // At 475 by 385 the area is (30, 30, 415, 325). The rows then end at 60, 95, 148, 193, 233 and
    // 273. The close button spans 298 to 336, starting at x 133 and 207 wide.
    const auto area = getLocalBounds().reduced (30, 30);
    const int aw = area.getWidth();
    const int ah = area.getHeight();
    const int x = area.getX();

    titleLabel.setBounds (x, area.getY(), aw, juce::jmin (30, ah));
    buyLabel.setBounds (x, titleLabel.getBottom() + 15, aw, 20);
    buyButton.setBounds (x + aw / 4, buyLabel.getBottom() + 15, aw / 2, 38);
    earnLabel.setBounds (x, buyButton.getBottom() + 25, aw, 20);
    surveyLink.setBounds (x, earnLabel.getBottom() + 15, aw, 25);
    referralLink.setBounds (x, surveyLink.getBottom() + 15, aw, 25);
    dismissButton.setBounds (x + aw / 4, referralLink.getBottom() + 25, aw / 2, 38);
}
