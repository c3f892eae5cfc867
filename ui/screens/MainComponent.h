// The editor's main screen: plays and shapes the current chord bank. Velocity and
// strum controls write the chord engine's player settings; the output keyboard
// shows the notes emitted, the input keyboard the trigger keys; a transpose row
// and a favourite button act on chords of the bank; the modify panel, the
// start-new-session strip and the footer sit below; the settings menu opens from
// the top bar.
#pragma once

#include "ui/popups/OverlayComponent.h"
#include "ui/screens/CustomMidiKeyboardComponent.h"
#include "ui/screens/DirectionComponent.h"
#include "ui/screens/ModifyChordsComponent.h"
#include "ui/widgets/ButtonHandler.h"
#include "ui/widgets/CreditsComponent.h"
#include "ui/widgets/FooterComponent.h"
#include "ui/widgets/StartSessionComponent.h"
#include "ui/widgets/TolvoDrawableButton.h"
#include "ui/widgets/TolvoLabel.h"
#include "ui/widgets/TolvoTextButton.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class OrvatolvoAudioProcessor;

//==============================================================================
/** The main screen (route 1). It is an editor class constructed with the processor
    but lives as an ordinary child of the plug-in's editor. Message thread only;
    everything it writes for the audio thread goes through atomics. */
class MainComponent : public juce::AudioProcessorEditor
{
public:
    /** The settings menu's item ids. */
    enum MenuItem
    {
        accountItem = 1,
        buyCreditsItem = 2,
        communityItem = 3,
        feedbackItem = 4,
        supportItem = 5,
        manualItem = 6,
        logoutItem = 7,
        usernameItem = 8,
        versionItem = 9,
        firstLanguageItem = 100
    };

    explicit MainComponent (OrvatolvoAudioProcessor& processor);
    ~MainComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Shows a popup of this screen's overlay over the whole screen. */
    void showOverlay (Popup value);

    /** Opens the settings menu at the mouse position; the choice arrives later. */
    void showPopupMenu();

    /** The settings menu as showPopupMenu shows it (texts in the current language). */
    juce::PopupMenu createSettingsMenu();

    /** Acts on a chosen settings-menu item (0: dismissed). */
    void handleMenuResult (int itemId);

    /** The web page a settings-menu item opens, or an empty address for other items. */
    static juce::URL getMenuPage (int itemId);

    /** Runs when the settings menu's "Logout" is chosen; set by the editor. */
    std::function<void()> onLogout;

    //==============================================================================
    CustomMidiKeyboardComponent outputKeyboard;
    CustomMidiKeyboardComponent inputKeyboard;

    // The plug-in's own processor type, under the name JUCE's base gives its plain reference.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow-field")
    OrvatolvoAudioProcessor& processor;
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    TolvoTextButton updateButton;
    DirectionComponent directionControl;
    juce::Slider levelSlider, velocityHumanizeSlider, spreadSlider, strumHumanizeSlider;
    TolvoLabel levelCaption, velocityHumanizeCaption, directionCaption, spreadCaption, strumHumanizeCaption, velocityTitle, strumTitle;
    juce::GroupComponent velocityGroup, strumGroup, transposeGroup;
    TolvoLabel outputCaption;
    juce::Label chordNameLabel;
    juce::GroupComponent outputGroup;
    TolvoLabel inputCaption;
    juce::Label bankNameLabel;
    juce::GroupComponent inputGroup;
    TolvoLabel transposeCaption;
    TolvoLabel transposeLabel;
    juce::TextButton resetButton;
    juce::ArrowButton transposeDownButton { "transpose_left", 0.5f, juce::Colour (0xFFFFFFFF) };
    juce::ArrowButton transposeUpButton { "transpose_right", 0.0f, juce::Colour (0xFFFFFFFF) };
    CreditsComponent creditsDisplay;
    TolvoDrawableButton settingsButton;
    TolvoDrawableButton favoriteButton;
    TolvoDrawableButton chordLibraryButton;
    ModifyChordsComponent modifyPanel;
    OverlayComponent overlay;
    StartSessionComponent startSession;
    FooterComponent footer;

    /** The chord shown by the favourite button and the chord name, or none. */
    const Chord* getCurrentChord() const noexcept { return currentChord; }
    int getCurrentChordNote() const noexcept { return currentChordNote; }

    /** Event handlers, run on the message thread by the subscriptions. */
    void onBankSelected (std::shared_ptr<tolvo::ChordBank> bank, uint64_t bankRef);
    void onTriggerNote (uint8_t note, bool on);
    void onUpdateAvailable (const juce::String& latestVersion, bool show);
    void onPopupRequest (bool needsVerification);

private:
    void handleButtonClick (juce::Button* button);
    void setUpSliders();
    void showChordOfKey (int note, const std::shared_ptr<tolvo::ChordBank>& bank);
    void clearChordName();
    void updateTransposeLabel (const Chord& chord);
    void updateFavoriteButton (const Chord& chord);
    void toggleFavorite();
    void transposeLastTriggered (int change, bool reset);
    void setCaption (TolvoLabel& label, const juce::String& text);

    static int fromEngineDirection (int32_t strumDirection) noexcept;

    // The chord that currentChord points into, kept alive with it.
    std::shared_ptr<tolvo::ChordBank> currentChordBank;
    Chord* currentChord = nullptr;
    int currentChordNote = -1;

    std::unique_ptr<juce::Drawable> logo;

    std::shared_ptr<int> bankSelectedToken, updateToken, languageToken, popupToken, triggerToken;
    Keyboard2Listener keyboard2Listener;
    ButtonHandler buttonHandler;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
