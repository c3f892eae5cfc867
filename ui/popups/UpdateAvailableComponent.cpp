/*
 * Fills the update popup from its constructor with three centred labels and a download button, all
 * added through the base helpers. resized stacks them top to bottom over the shared black panel.
 */
#include "ui/popups/UpdateAvailableComponent.h"

#include "core/TolvoApp.h"
#include "core/UiTexts.h"
#include "ui/WebPages.h"

juce::String UpdateAvailableComponent::versionLine (const juce::String& latestVersion)
{
    // The separator is written as UTF-8 bytes, so it goes through CharPointer_UTF8 to be read as
    // UTF-8 rather than byte by byte.
    return juce::String (APIClient::versionText) + juce::String (juce::CharPointer_UTF8 (" \xe2\x86\x92 ")) + latestVersion;
}

UpdateAvailableComponent::UpdateAvailableComponent()
{
    const juce::Colour white (0xFFFFFFFF);

    addPopupLabel (titleLabel, juce::translate (tolvo::texts::updateAvailable), 24.0f, juce::Colour (0xFFF9CC04), true);
    addPopupLabel (versionLabel, versionLine (TolvoApp::getInstance().latestVersion), 22.0f, white, true);
    addPopupLabel (changesLabel, juce::translate (tolvo::texts::checkWebsiteForChanges), 19.0f, white, true);
    addPopupButton (downloadButton, juce::translate (tolvo::texts::downloadNow), "yesButton",
                    [] { tolvo::web::open (tolvo::web::download()); });
}

UpdateAvailableComponent::~UpdateAvailableComponent() = default;

void UpdateAvailableComponent::paint (juce::Graphics& g)
{
    paintBlackPanel (g, getWidth(), getHeight());
}

void UpdateAvailableComponent::resized()
{
    // At the popup's 460×220 the area is (10, 30, 440, 160). The title takes y 30 to 60, the
    // version 78 to 98 and the changes 113 to 133. The 220-wide button sits at x 120 and covers y
    // 155 to 193.
    const auto area = getLocalBounds().reduced (10, 30);
    const int aw = area.getWidth();
    const int ah = area.getHeight();

    titleLabel.setBounds (area.getX(), area.getY(), aw, juce::jmin (30, ah));
    versionLabel.setBounds (titleLabel.getX(), titleLabel.getBottom() + 18, aw, 20);
    changesLabel.setBounds (titleLabel.getX(), versionLabel.getBottom() + 15, aw, 20);
    downloadButton.setBounds (titleLabel.getX() + aw / 4, changesLabel.getBottom() + 22, aw / 2, 38);
}
