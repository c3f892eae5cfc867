// Popup 8: a newer version of the plug-in is available.
#pragma once

#include "ui/popups/PopupComponent.h"

//==============================================================================
/** "Update Available": the installed and the latest version, a pointer to the
    list of changes and a button that opens the download page. The version line
    is read from the application object once, at construction. */
class UpdateAvailableComponent : public PopupComponent
{
public:
    static constexpr int popupWidth = 460;
    static constexpr int popupHeight = 220;

    UpdateAvailableComponent();
    ~UpdateAvailableComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** "<installed> → <latest>", not translated. */
    static juce::String versionLine (const juce::String& latestVersion);

    juce::Label titleLabel;
    juce::Label versionLabel;
    juce::Label changesLabel;
    juce::TextButton downloadButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateAvailableComponent)
};
