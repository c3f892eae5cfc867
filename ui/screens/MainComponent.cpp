/*
 * Builds and runs the editor's main screen. The constructor creates every control and reads the
 * chord engine's current settings into the knobs and the direction control. It wires each
 * control's write-back to the engine and subscribes through tokens to bank selections, language
 * changes, trigger keys, update announcements and popup requests; the destructor drops those
 * tokens and listeners first. resized places everything at fixed vertical positions that scale
 * only in width. Trigger keys drive the chord name, transpose label and favourite button through
 * currentChord and currentChordNote. Popups go through the shared overlay, and the settings menu
 * through showPopupMenu.
 */
#include "ui/screens/MainComponent.h"

#include "BinaryData.h"
#include "core/LanguageInfo.h"
#include "core/TolvoApp.h"
#include "core/UiTexts.h"
#include "processor/OrvatolvoAudioProcessor.h"
#include "ui/WebPages.h"
#include "ui/style/CustomLookAndFeel.h"

#include <cmath>

namespace
{
// The shown texts where they differ in case from the translation keys (the
// lookup ignores case, so they still find their translations).
constexpr const char* chordLibraryText = "Chord library";

// Compared with the app's latest version for the update notice, and shown after the version text
// in the settings menu.
constexpr const char* pluginVersion = "1.6.0";

// The logo is the login form's drawing; it is looked up by name so that the
// screen also builds while that resource is absent.
constexpr const char* logoResourceName = "logo_svg";

const juce::Colour yellow (0xFFF9CC04);
const juce::Colour dimCaption (0xFF808080);

constexpr int sliderSize = 65;
// The font height of every caption and title label on this screen.
constexpr int captionFontHeight = 19;

void setUpGroup (juce::GroupComponent& group, const char* groupType)
{
    // Tags the group with a groupType property (filledGroup or transparentGroup below) and gives
    // it the shared look-and-feel.
    group.getProperties().set ("groupType", groupType);
    group.setLookAndFeel (&CustomLookAndFeel::getInstance());
}

/** A caption of size (tw + 5, 20) centred horizontally on a control, its vertical centre at y. */
void placeCaption (TolvoLabel& caption, const juce::Rectangle<int>& control, int centreY)
{
    // A caption 40 px wide, under a knob centred at x 169, with centreY 168, gets the bounds (147,
    // 158, 45, 20).
    const auto width = caption.textWidth + 5;
    caption.setBounds (control.getCentreX() - width / 2, centreY - 10, width, 20);
}
} // namespace

//==============================================================================
MainComponent::MainComponent (OrvatolvoAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      outputKeyboard (p.outputKeyboardState, juce::KeyboardComponentBase::horizontalKeyboard, p, false),
      inputKeyboard (p.inputKeyboardState, juce::KeyboardComponentBase::horizontalKeyboard, p, true),
      processor (p),
      modifyPanel (p),
      overlay (p),
      keyboard2Listener (p),
      buttonHandler ([this] (juce::Button* button) { handleButtonClick (button); })
{
    auto& app = TolvoApp::getInstance();
    auto& style = CustomLookAndFeel::getInstance();

    // 1. Members, keyboards, transpose actions, logo.
    outputKeyboard.hideChordMarkers = true;
    outputKeyboard.mouseEnabled = false;
    outputKeyboard.setWantsKeyboardFocus (false);
    // Both keyboards start at the same key and get the same x and width in resized, so each output
    // key sits above the matching input key.
    outputKeyboard.setLowestVisibleKey (23);
    inputKeyboard.setLowestVisibleKey (23);

    // Keys played on the input keyboard reach the processor through this listener; the destructor
    // removes it.
    processor.inputKeyboardState.addListener (&keyboard2Listener);

    // Down and up change the last triggered chord's transpose by one step; reset sets it back to
    // 0.
    transposeDownButton.onClick = [this] { transposeLastTriggered (-1, false); };
    transposeUpButton.onClick = [this] { transposeLastTriggered (1, false); };
    resetButton.onClick = [this] { transposeLastTriggered (0, true); };

    {
        int size = 0;

        // getNamedResource returns null when the resource is absent, so the logo stays null and is
        // never added.
        if (const auto* data = BinaryData::getNamedResource (logoResourceName, size))
            logo = juce::Drawable::createFromImageData (data, (size_t) size);

        if (logo != nullptr)
        {
            // Fits the drawing, centred, into a 102×34 box at (27, 15).
            logo->setTransformToFit ({ 27.0f, 15.0f, 102.0f, 34.0f }, juce::RectanglePlacement::centred);
            addAndMakeVisible (*logo);
        }
    }

    // 2. The update button waits off screen; the settings button joins the top bar.
    updateButton.setTextAndMeasure (juce::translate (tolvo::texts::updateAvailable));
    updateButton.setLookAndFeel (&style);
    updateButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    updateButton.setComponentID ("modifyButton");
    updateButton.addListener (&buttonHandler);

    settingsButton.setTextAndMeasure (juce::translate (tolvo::texts::settings));
    settingsButton.setLookAndFeel (&style);
    settingsButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    settingsButton.setComponentID ("settingsButton");
    settingsButton.addListener (&buttonHandler);
    addAndMakeVisible (settingsButton);

    // 3. Sliders and the direction control, showing the engine's settings.
    setUpSliders();

    // 4.
    addAndMakeVisible (creditsDisplay);

    // 5. Captions and titles, the two filled groups and the controls.
    setCaption (levelCaption, juce::translate (tolvo::texts::level));
    setCaption (velocityHumanizeCaption, juce::translate (tolvo::texts::humanize));
    setCaption (directionCaption, juce::translate (tolvo::texts::direction));
    setCaption (spreadCaption, juce::translate (tolvo::texts::spread));
    setCaption (strumHumanizeCaption, juce::translate (tolvo::texts::humanize));
    setCaption (velocityTitle, juce::translate (tolvo::texts::velocity));
    setCaption (strumTitle, juce::translate (tolvo::texts::strum));

    setUpGroup (velocityGroup, "filledGroup");
    setUpGroup (strumGroup, "filledGroup");
    setUpGroup (transposeGroup, "filledGroup");
    setUpGroup (outputGroup, "transparentGroup");
    setUpGroup (inputGroup, "transparentGroup");

    addAndMakeVisible (velocityGroup);
    addAndMakeVisible (strumGroup);

    for (auto* slider : { &levelSlider, &velocityHumanizeSlider, &spreadSlider, &strumHumanizeSlider })
        addAndMakeVisible (slider);

    addAndMakeVisible (directionControl);

    for (auto* label : { &levelCaption, &velocityHumanizeCaption, &directionCaption, &spreadCaption,
                         &strumHumanizeCaption, &velocityTitle, &strumTitle })
        addAndMakeVisible (label);

    // 6. Bank selections and language changes.
    bankSelectedToken = processor.bankSelected.addListener ([this] (std::shared_ptr<tolvo::ChordBank> bank, uint64_t ref) { onBankSelected (std::move (bank), ref); });
    // A language change only triggers a repaint.
    languageToken = app.languageEvent.addListener ([this] (juce::String) { repaint(); });

    // 7. The bank already selected.
    for (auto* label : { &chordNameLabel, &bankNameLabel })
    {
        label->setFont (juce::Font ((float) captionFontHeight));
        label->setJustificationType (juce::Justification::centred);
    }

    bankNameLabel.setColour (juce::Label::textColourId, yellow);

    // A bank selected before the screen opened is shown at once instead of waiting for the next
    // bankSelected event.
    if (auto bank = processor.getCurrentBank())
    {
        bankNameLabel.setText (bank->name, juce::dontSendNotification);
        outputKeyboard.setChordBank (bank);
        inputKeyboard.setChordBank (bank);
    }

    // 8. Trigger keys.
    triggerToken = processor.player.addInputNoteListener ([this] (uint8_t note, bool on) { onTriggerNote (note, on); });

    // 9. The output and input rows, the transpose row, favourite, modify panel, strip and footer.
    outputCaption.setFont (juce::Font ((float) captionFontHeight));
    outputCaption.setColour (juce::Label::textColourId, dimCaption);
    outputCaption.setTextAndMeasure (juce::translate (tolvo::texts::output));
    // The caption and the chord name are children of the group, so their bounds in resized are
    // relative to it.
    outputGroup.addAndMakeVisible (outputCaption);
    outputGroup.addAndMakeVisible (chordNameLabel);
    addAndMakeVisible (outputGroup);
    addAndMakeVisible (outputKeyboard);

    inputCaption.setFont (juce::Font ((float) captionFontHeight));
    inputCaption.setColour (juce::Label::textColourId, dimCaption);
    inputCaption.setTextAndMeasure (juce::translate (tolvo::texts::input));

    chordLibraryButton.setTextAndMeasure (juce::translate (chordLibraryText));
    chordLibraryButton.setLookAndFeel (&style);
    chordLibraryButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    chordLibraryButton.setComponentID ("chordLibraryButton");
    chordLibraryButton.addListener (&buttonHandler);

    inputGroup.addAndMakeVisible (inputCaption);
    inputGroup.addAndMakeVisible (bankNameLabel);
    inputGroup.addAndMakeVisible (chordLibraryButton);
    addAndMakeVisible (inputGroup);
    addAndMakeVisible (inputKeyboard);

    addAndMakeVisible (transposeGroup);

    transposeCaption.setFont (juce::Font ((float) captionFontHeight));
    transposeCaption.setTextAndMeasure (juce::translate (tolvo::texts::transpose));
    addAndMakeVisible (transposeCaption);
    addAndMakeVisible (transposeDownButton);
    addAndMakeVisible (transposeUpButton);

    transposeLabel.setFont (juce::Font ((float) captionFontHeight));
    // Starts empty and is filled in when a chord is triggered.
    transposeLabel.setTextAndMeasure ({});
    addAndMakeVisible (transposeLabel);

    resetButton.setButtonText (juce::translate (tolvo::texts::reset));
    resetButton.setComponentID ("resetButton");
    resetButton.setLookAndFeel (&style);
    resetButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (resetButton);

    favoriteButton.setTextAndMeasure (juce::translate (tolvo::texts::favoriteChord));
    favoriteButton.setLookAndFeel (&style);
    favoriteButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    favoriteButton.setComponentID ("favoriteButton");
    // active stays false until a chord is shown; updateFavoriteButton sets it.
    favoriteButton.getProperties().set ("active", false);
    favoriteButton.onClick = [this] { toggleFavorite(); };
    // handleButtonClick has no branch for this button, so this listener does nothing for it and
    // onClick does the toggling.
    favoriteButton.addListener (&buttonHandler);
    addAndMakeVisible (favoriteButton);

    // The modify panel places its own components on this screen through these three callbacks.
    modifyPanel.getParentBounds = [this] { return getLocalBounds(); };
    modifyPanel.addToParent = [this] (juce::Component* component) {
        component->setVisible (true);

        // Skips the add when the component is already a child; either way it ends up visible.
        if (component->getParentComponent() != this)
            addAndMakeVisible (component);
    };
    modifyPanel.removeFromParent = [this] (juce::Component* component) {
        // Components that are not this screen's children are left alone.
        if (component->getParentComponent() == this)
            removeChildComponent (component);
    };
    addAndMakeVisible (modifyPanel);

    addAndMakeVisible (startSession);
    addAndMakeVisible (footer);

    // 10. The update notice for a version already known, then later announcements.
    if (isNewerVersion (pluginVersion, app.latestVersion))
    {
        // Loads the app's state before updateHasNagged is read.
        app.ensureLoaded();
        const auto nagged = app.updateHasNagged.load();
        // The button appears either way; the popup opens only the first time a newer version is
        // seen.
        onUpdateAvailable (app.latestVersion, ! nagged);

        if (! nagged)
        {
            // Marks the notice as shown and the app state as changed, so a later screen shows only
            // the button.
            app.updateHasNagged = true;
            app.dirty = true;
        }
    }

    updateToken = app.updateAvailableEvent.addListener ([this] (juce::String latest, bool show) { onUpdateAvailable (latest, show); });
    popupToken = app.popupRequestEvent.addListener ([this] (bool verify) { onPopupRequest (verify); });
}

MainComponent::~MainComponent()
{
    // The tokens are dropped first so no broadcaster calls into this screen while its members are
    // being destroyed.
    bankSelectedToken.reset();
    updateToken.reset();
    languageToken.reset();
    popupToken.reset();
    triggerToken.reset();
    processor.inputKeyboardState.removeListener (&keyboard2Listener);

    for (auto* button : { static_cast<juce::Button*> (&updateButton), static_cast<juce::Button*> (&settingsButton),
                          static_cast<juce::Button*> (&favoriteButton), static_cast<juce::Button*> (&chordLibraryButton) })
        button->removeListener (&buttonHandler);
}

//==============================================================================
void MainComponent::setCaption (TolvoLabel& label, const juce::String& text)
{
    label.setFont (juce::Font ((float) captionFontHeight));
    label.setJustificationType (juce::Justification::centred);
    label.setTextAndMeasure (text);
}

int MainComponent::fromEngineDirection (int32_t strumDirection) noexcept
{
    // Maps the engine's 0, 1 and 2 to control states 1, 2 and 3; any other value, random included,
    // becomes state 0. The onChange set below performs the reverse mapping.
    switch (strumDirection)
    {
        case 0: return 1;
        case 1: return 2;
        case 2: return 3;
        default: return 0;
    }
}

void MainComponent::setUpSliders()
{
    auto& player = processor.player;
    auto& style = CustomLookAndFeel::getInstance();

    for (auto* slider : { &levelSlider, &velocityHumanizeSlider, &spreadSlider, &strumHumanizeSlider })
    {
        slider->setSliderStyle (juce::Slider::Rotary);
        slider->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        slider->setLookAndFeel (&style);
    }

    levelSlider.setRange (1.0, 127.0, 1.0);
    velocityHumanizeSlider.setRange (0.0, 70.0, 1.0);
    // An interval of 0 lets spread move continuously. It is stored as strumDelayMs / 15, so 10 on
    // the knob means 150 ms.
    spreadSlider.setRange (0.0, 10.0, 0.0);
    strumHumanizeSlider.setRange (0.0, 1.0, 0.01);

    // Shows the level value in a popup while dragging, not on hover, inside this screen.
    levelSlider.setPopupDisplayEnabled (true, false, this, 2000);

    directionControl.currentIndex = (size_t) fromEngineDirection (player.strumDirection.load());
    directionControl.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    directionControl.onChange = [this] (int index) {
        // Index 0 is random order (3); 1 up, 2 down and 3 alternating are the engine's 0, 1 and 2.
        processor.player.setStrumDirection (index == 0 ? 3 : index - 1);
    };

    // A value the slider clamps or snaps arrives after the write-back below is
    // installed, so the engine takes the value the knob shows.
    levelSlider.setValue ((double) player.velocityLevel.load(), juce::sendNotificationAsync);
    // Rounds and clamps to 0..127 before narrowing to uint8_t; the slider's own range already
    // keeps the value within 1..127.
    levelSlider.onValueChange = [this] { processor.player.velocityLevel = (uint8_t) juce::jlimit (0, 127, juce::roundToInt (levelSlider.getValue())); };

    velocityHumanizeSlider.setValue ((double) player.velocityHumanize.load(), juce::sendNotificationAsync);
    // Truncates rather than rounds; the step of 1 keeps the knob on whole numbers anyway.
    velocityHumanizeSlider.onValueChange = [this] { processor.player.velocityHumanize = (uint8_t) juce::jlimit (0, 127, (int) velocityHumanizeSlider.getValue()); };

    spreadSlider.setValue ((double) player.strumDelayMs.load() / 15.0, juce::sendNotificationAsync);
    // The reverse of the read above, rounded to whole milliseconds: 2.5 on the knob writes 38 ms.
    spreadSlider.onValueChange = [this] { processor.player.strumDelayMs = (int32_t) juce::roundToInt (spreadSlider.getValue() * 15.0); };

    strumHumanizeSlider.setValue (player.strumHumanize.load(), juce::sendNotificationAsync);
    strumHumanizeSlider.onValueChange = [this] { processor.player.strumHumanize = strumHumanizeSlider.getValue(); };
}

//==============================================================================
void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF000000));
}

void MainComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // The vertical centre of a 55 px top bar, or half the height of a shorter window; it is 27 for
    // any height of 55 or more.
    const auto top = std::min (h, 55) / 2;

    updateButton.setBounds (160, top - 8, updateButton.textWidth + 22, 28);
    // Right-aligned 20 px in from the right edge, whatever the text width.
    settingsButton.setBounds (w - settingsButton.textWidth - 66, top - 3, settingsButton.textWidth + 46, 20);

    const auto cw = creditsDisplay.creditsLabel.textWidth;
    // The credits display ends exactly where the settings button starts.
    creditsDisplay.setBounds (settingsButton.getX() - cw - 17, top - 8, cw + 17, 28);

    const auto band = std::max (0, w - 50);
    // Splits the band into two groups with a 10 px gap; at width 800 the band is 750 and each
    // group is 370 wide.
    const auto g = std::min (band, (band - 10) / 2);
    const auto s = std::max (0, band - g - 10);
    velocityGroup.setBounds (25, 65, g, 122);
    strumGroup.setBounds (g + 35, 65, s, 122);

    for (auto [title, group] : { std::pair { &velocityTitle, &velocityGroup }, std::pair { &strumTitle, &strumGroup } })
        title->setBounds (group->getX(), group->getY() + 10, group->getWidth(), 20);

    // Centres a 220 px block of two knobs in the velocity group; with g at 370, a is 75 and the
    // knobs start at x 137 and 219.
    const auto a = (g - 220) / 2;
    levelSlider.setBounds (a + 62, 93, sliderSize, sliderSize);
    velocityHumanizeSlider.setBounds (a + 144, 93, sliderSize, sliderSize);

    // The same centring in the strum group; at width 800, b is 480, which puts the three controls
    // at x 496, 557 and 638.
    const auto b = g + 35 + (s - 220) / 2;
    directionControl.setBounds (b + 16, 107, 38, 38);
    spreadSlider.setBounds (b + 77, 93, sliderSize, sliderSize);
    strumHumanizeSlider.setBounds (b + 158, 93, sliderSize, sliderSize);

    // The knobs sit at y 93 and are 65 tall, so the captions centre on y 168.
    const auto captionCentreY = levelSlider.getBottom() + 10;
    placeCaption (levelCaption, levelSlider.getBounds(), captionCentreY);
    placeCaption (velocityHumanizeCaption, velocityHumanizeSlider.getBounds(), captionCentreY);
    // The direction caption uses the spread knob's bottom so it lines up with the knob captions
    // under the shorter direction box.
    placeCaption (directionCaption, directionControl.getBounds(), spreadSlider.getBottom() + 10);
    placeCaption (spreadCaption, spreadSlider.getBounds(), captionCentreY);
    placeCaption (strumHumanizeCaption, strumHumanizeSlider.getBounds(), captionCentreY);

    outputGroup.setBounds (25, 197, band, std::min (h, 110));
    outputCaption.setBounds (10, 10, outputCaption.textWidth + 5, 20);
    // Relative to the output group: a 100 px label centred across the band.
    chordNameLabel.setBounds ((band - 100) / 2, 10, 100, 20);
    outputKeyboard.setBounds (35, 237, w - 70, 60);

    // The transpose row's height, 47 unless the window is shorter.
    const auto r = std::min (h, 47);
    transposeGroup.setBounds (25, 317, band, r);
    // The two buttons are centred 15 px left and right of the window's middle, at y 341 when the
    // row is 47 tall.
    transposeDownButton.setBounds (juce::Rectangle<int> (20, 20).withCentre ({ w / 2 - 15, r / 2 + 318 }));
    transposeUpButton.setBounds (juce::Rectangle<int> (20, 20).withCentre ({ w / 2 + 15, r / 2 + 318 }));
    transposeCaption.setBounds (w / 2 - transposeCaption.textWidth - 40, r / 2 + 307, transposeCaption.textWidth + 5, 20);
    transposeLabel.setBounds (w / 2 + 35, r / 2 + 307, 150, 20);

    // The reset button's width is its text measured at 19 px plus 10, and it sits 20 px in from
    // the group's right edge.
    const auto k = (int) std::ceil (juce::Font (19.0f).getStringWidthFloat (resetButton.getButtonText())) + 10;
    resetButton.setBounds (transposeGroup.getRight() - k - 20, r / 2 + 307, k, 16);

    inputGroup.setBounds (25, 374, band, std::min (h, 110));
    inputCaption.setBounds (10, 10, inputCaption.textWidth + 5, 20);
    bankNameLabel.setBounds ((band - 400) / 2, 8, 400, 25);
    chordLibraryButton.setBounds (band - chordLibraryButton.textWidth - 46, 8, chordLibraryButton.textWidth + 36, 25);
    inputKeyboard.setBounds (35, 414, w - 70, 60);

    favoriteButton.setBounds (w / 2 - (favoriteButton.textWidth + 51) / 2, 492, favoriteButton.textWidth + 51, 33);
    modifyPanel.setBounds (25, 533, w - 50, 117);
    startSession.setBounds (0, 658, w, 40);

    const auto f = std::min (h, 30);
    // Only the footer follows the window height; everything above it has fixed y positions.
    footer.setBounds (0, h - f, w, f);

    // Keeps a showing overlay covering the whole screen; a detached overlay is left alone.
    if (overlay.getParentComponent() == this)
        overlay.setBounds (getLocalBounds());
}

//==============================================================================
void MainComponent::showOverlay (Popup value)
{
    overlay.showPopup (value);
    overlay.setBounds (0, 0, getWidth(), getHeight());
    // Reassigned on each show; closing detaches the overlay only while it is still this screen's
    // child.
    overlay.onClose = [this] {
        if (overlay.getParentComponent() == this)
            removeChildComponent (&overlay);
    };
    overlay.setVisible (true);
    addAndMakeVisible (overlay);
    // Raised above every other child without taking keyboard focus.
    overlay.toFront (false);
}

void MainComponent::handleButtonClick (juce::Button* button)
{
    // Buttons not named here, the favourite button included, are ignored.
    if (button == &settingsButton)
        showPopupMenu();
    else if (button == &chordLibraryButton)
        showOverlay (Popup::chordLibrary);
    else if (button == &updateButton)
        showOverlay (Popup::updateAvailable);
}

//==============================================================================
void MainComponent::onBankSelected (std::shared_ptr<tolvo::ChordBank> bank, uint64_t)
{
    outputKeyboard.setChordBank (bank);
    inputKeyboard.setChordBank (bank);
    transposeLabel.setTextAndMeasure ({});
    modifyPanel.setMessage (false, {});
    // A null bank clears both keyboards' markers and the bank name.
    bankNameLabel.setText (bank != nullptr ? bank->name : juce::String(), juce::dontSendNotification);
    // Forgets the shown chord, so toggling the favourite does nothing until a trigger key shows a
    // chord of the new bank.
    currentChord = nullptr;
    currentChordBank.reset();
    repaint();
}

void MainComponent::showChordOfKey (int note, const std::shared_ptr<tolvo::ChordBank>& bank)
{
    // Callers have already checked that the bank plays a chord on this note.
    auto* chord = bank->getChordForKey (note);
    currentChordBank = bank;
    currentChord = chord;
    currentChordNote = note;
    chordNameLabel.setText (chord->name, juce::dontSendNotification);
    updateTransposeLabel (*chord);
    updateFavoriteButton (*chord);
}

void MainComponent::clearChordName()
{
    chordNameLabel.setText ({}, juce::dontSendNotification);
    // -1 matches no key, so later releases never reach the held-key search.
    currentChordNote = -1;
    transposeLabel.setTextAndMeasure ({});
}

void MainComponent::onTriggerNote (uint8_t note, bool on)
{
    const auto bank = processor.getCurrentBank();
    // True only for keys that play a chord in the bank read for this event.
    const auto hasChord = [&bank] (int key) { return bank != nullptr && bank->playsChord (key); };

    if (on && hasChord (note))
    {
        // A key-down with a chord always takes over the display, even while another chord key is
        // held.
        showChordOfKey (note, bank);
    }
    else if (! on && (int) note == currentChordNote)
    {
        // Only releasing the shown key reaches this branch; releasing any other key leaves the
        // display as it is.
        int heldKey = -1;

        // The lowest held key with a chord takes over. Holding 48 and 60 and releasing the shown
        // 60 shows 48's chord; with no such key held, the name clears.
        for (int key = 0; key < 128 && heldKey < 0; ++key)
            if (processor.player.isInputHeld (key) && hasChord (key))
                heldKey = key;

        if (heldKey >= 0)
            showChordOfKey (heldKey, bank);
        else
            clearChordName();
    }

    repaint();
}

void MainComponent::onUpdateAvailable (const juce::String&, bool show)
{
    // Joins the screen's own children on top, below any popup or toast showing.
    if (updateButton.getParentComponent() != this)
        addChildComponent (updateButton, getIndexOfChildComponent (&footer) + 1);

    // Visible in both cases; the resized call below gives it its bounds.
    updateButton.setVisible (true);

    if (show)
        showOverlay (Popup::updateAvailable);

    resized();
}

void MainComponent::onPopupRequest (bool)
{
    // The flag is ignored: every request opens the needMoreCredits popup.
    showOverlay (Popup::needMoreCredits);
}

//==============================================================================
void MainComponent::updateTransposeLabel (const Chord& chord)
{
    auto text = chord.name;
    const auto t = (int) chord.transpose.load();

    // Positive values get a plus sign and negative ones already carry a minus. For a chord named
    // Am7, +2 gives "Am7 (+2)", -1 gives "Am7 (-1)" and 0 gives the name alone.
    if (t != 0)
        text << " (" << (t > 0 ? "+" : "") << juce::String (t) << ")";

    transposeLabel.setTextAndMeasure (text);
    transposeLabel.repaint();
}

void MainComponent::updateFavoriteButton (const Chord& chord)
{
    const auto favourite = chord.favorited.load();
    favoriteButton.getProperties().set ("active", favourite);
    favoriteButton.setTextAndMeasure (juce::translate (favourite ? tolvo::texts::unfavoriteChord : tolvo::texts::favoriteChord));
    repaint();
    // Runs layout again because the favourite button's width follows its text, which differs
    // between the two texts.
    resized();
}

void MainComponent::toggleFavorite()
{
    // With no chord shown, the button does nothing.
    if (currentChord == nullptr)
        return;

    currentChord->favorited = ! currentChord->favorited.load();
    // Marks the app state as changed after the flag is flipped.
    TolvoApp::getInstance().dirty = true;
    updateFavoriteButton (*currentChord);
    // The input keyboard's marker bar colour follows the favourite flag.
    inputKeyboard.repaint();
}

void MainComponent::transposeLastTriggered (int change, bool reset)
{
    // Acts on the engine's last trigger key and the player's bank, not on the chord held in
    // currentChord.
    const auto key = processor.player.getLastTriggerKey();
    const auto bank = processor.player.getChordBank();

    if (! key.has_value() || bank == nullptr)
        return;

    auto* chord = bank->getChordForKey (*key);

    if (chord == nullptr)
        return;

    // Only this thread writes a chord's transpose; the audio thread reads it at the next trigger.
    const auto value = reset ? 0 : juce::jlimit (-128, 127, (int) chord->transpose.load() + change);
    // Clamped to the int8_t range before narrowing, so 127 plus 1 stays 127.
    chord->transpose = (int8_t) value;
    updateTransposeLabel (*chord);
}

//==============================================================================
juce::URL MainComponent::getMenuPage (int itemId)
{
    // Feedback and support open the same page; any other id gives an empty URL.
    switch (itemId)
    {
        case accountItem: return tolvo::web::account();
        case buyCreditsItem: return tolvo::web::plans();
        case communityItem: return tolvo::web::community();
        case feedbackItem:
        case supportItem: return tolvo::web::contact();
        case manualItem: return tolvo::web::manual();
        default: return {};
    }
}

juce::PopupMenu MainComponent::createSettingsMenu()
{
    auto& app = TolvoApp::getInstance();
    app.ensureLoaded();
    auto& style = CustomLookAndFeel::getInstance();

    juce::PopupMenu languages;
    languages.setLookAndFeel (&style);

    // Language ids run on from firstLanguageItem in the order of availableLanguages;
    // handleMenuResult maps them back the same way.
    for (size_t row = 0; row < availableLanguages.size(); ++row)
        languages.addItem (firstLanguageItem + (int) row, availableLanguages[row].displayName, true, false);

    juce::String username;
    {
        // The username is copied under the app's state lock, and the lock is released before the
        // menu is built.
        const juce::ScopedLock sl (app.stateLock);
        username = app.username;
    }

    juce::PopupMenu menu;
    menu.setLookAndFeel (&style);
    menu.addItem (accountItem, juce::translate (tolvo::texts::account));
    menu.addItem (buyCreditsItem, juce::translate (tolvo::texts::buyMoreCredits));
    menu.addItem (communityItem, "Orva Discord");
    menu.addItem (feedbackItem, juce::translate (tolvo::texts::feedback));
    menu.addItem (supportItem, juce::translate (tolvo::texts::support));
    menu.addItem (manualItem, juce::translate (tolvo::texts::userManual));
    menu.addItem (logoutItem, juce::translate (tolvo::texts::logout));
    // The username and version items are disabled: shown but not selectable.
    menu.addItem (usernameItem, username, false);
    menu.addSeparator();
    menu.addItem (versionItem, juce::translate (tolvo::texts::version) + " " + pluginVersion, false);
    menu.addSubMenu (juce::translate (tolvo::texts::language), languages);
    return menu;
}

void MainComponent::showPopupMenu()
{
    createSettingsMenu().showMenuAsync (juce::PopupMenu::Options(),
                                        [safeThis = juce::Component::SafePointer<MainComponent> (this)] (int result) {
                                            // The screen may have closed while the menu was open.
                                            if (safeThis != nullptr)
                                                safeThis->handleMenuResult (result);
                                        });
}

void MainComponent::handleMenuResult (int itemId)
{
    // Ids from accountItem to manualItem open their page through getMenuPage.
    if (itemId >= accountItem && itemId <= manualItem)
    {
        tolvo::web::open (getMenuPage (itemId));
    }
    else if (itemId == logoutItem)
    {
        if (onLogout)
            onLogout();
    }
    else if (itemId >= firstLanguageItem && itemId < firstLanguageItem + (int) availableLanguages.size())
    {
        // The range check keeps the index inside availableLanguages; ids outside every range do
        // nothing.
        TolvoApp::getInstance().setLanguage (availableLanguages[(size_t) (itemId - firstLanguageItem)].code);
    }
}
