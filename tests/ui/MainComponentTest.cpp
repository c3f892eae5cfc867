// The main screen against a real processor: the layout table, the sliders and
// the direction control writing the chord engine's settings, chord names that
// follow the trigger keys, transpose and favourite actions, bank selections, the
// update notice, popup requests and the settings menu with its language switch.
#include "../ProcessorTestUtils.h"
#include "../TestUtils.h"

#include "core/LanguageInfo.h"
#include "core/UiTexts.h"
#include "ui/WebPages.h"
#include "ui/screens/MainComponent.h"

#include <gtest/gtest.h>

using namespace tolvo::test;

namespace
{
// The screen size that every test builds at; the update overlay must cover exactly this area, and
// the layout table's right-aligned entries are counted back from the 830-pixel width.
constexpr int screenWidth = 830, screenHeight = 733;

// Three chords on the trigger keys 60, 62 and 64, stored in the order added: the tests read
// chords[0] as Cmaj7, chords[1] as Dm and chords[2] as Em. The bank name doubles as the label text
// checked after a selection.
std::shared_ptr<tolvo::ChordBank> makeNamedBank (const juce::String& bankName)
{
    auto bank = std::make_shared<tolvo::ChordBank> (bankName, "session-" + bankName);
    bank->addChord (Chord ("Cmaj7", { 60, 64, 67, 71 }), 60);
    bank->addChord (Chord ("Dm", { 62, 65, 69 }), 62);
    bank->addChord (Chord ("Em", { 64, 67, 71 }), 64);
    return bank;
}

class MainScreen : public ::testing::Test
{
protected:
    // firstIndex is the history size before the two banks are added, so Morning sits at firstIndex
    // and Evening at firstIndex + 1 however many entries earlier tests left; ensureLoaded runs
    // first so that size counts the loaded history.
    void SetUp() override
    {
        first = makeNamedBank ("Morning");
        second = makeNamedBank ("Evening");
        TolvoApp::getInstance().ensureLoaded();
        firstIndex = TolvoApp::getInstance().getHistorySize();
        addHistoryEntry (first);
        addHistoryEntry (second);

        processor = std::make_unique<OrvatolvoAudioProcessor>();
        runner = std::make_unique<BlockRunner> (*processor);
        // A zero strum delay puts all of a chord's note-ons into a single 480-sample block, which
        // key() and playedNotes() rely on.
        processor->player.strumDelayMs = 0;
        processor->selectBankFromHistory (firstIndex);
    }

    // The screen goes first, then the message loop runs briefly so work posted while it lived is
    // handled before the processor is destroyed.
    void TearDown() override
    {
        main.reset();
        runMessageLoopFor (10);
    }

    // Engine settings must be set before this call: the sliders and the direction control read the
    // player's values when the screen is built, and some write adjusted values back (see the
    // slider test).
    void buildScreen()
    {
        main = std::make_unique<MainComponent> (*processor);
        main->setSize (screenWidth, screenHeight);
        runMessageLoopFor (20); // the sliders' notifications and any pending bank event
    }

    /** Presses or releases a trigger key the way the audio thread sees it, then delivers its events. */
    void key (int note, bool on)
    {
        // One block lets the processor take the UI note, and deliverPendingEvents hands the
        // player's events to the message-thread listeners, so labels and keyboards are up to date
        // when key() returns.
        processor->triggerNoteFromUi ((uint8_t) note, on);
        runner->run (480);
        processor->player.deliverPendingEvents();
    }

    /** The note-ons of the next few blocks. */
    std::vector<int> playedNotes()
    {
        // Three blocks collect every note-on a trigger produces; sorting makes the result
        // independent of the strum direction.
        std::vector<int> notes;

        for (int i = 0; i < 3; ++i)
            for (const auto& m : (runner->run (480), runner->messages()))
                if (m.isNoteOn())
                    notes.push_back (m.getNoteNumber());

        std::sort (notes.begin(), notes.end());
        return notes;
    }

    // triggerClick posts its click asynchronously, so the message loop has to run before the
    // button's handler has acted.
    static void click (juce::Button& button)
    {
        button.triggerClick();
        runMessageLoopFor (10);
    }

    std::shared_ptr<tolvo::ChordBank> first, second;
    size_t firstIndex = 0;
    std::unique_ptr<OrvatolvoAudioProcessor> processor;
    std::unique_ptr<BlockRunner> runner;
    std::unique_ptr<MainComponent> main;
};
} // namespace

//==============================================================================
TEST_F (MainScreen, LayoutFollowsTheTable)
{
    buildScreen();
    auto& m = *main;

    // Widths taken from the rendered text keep the table valid whatever the font or language
    // measures.
    const auto settingsTw = m.settingsButton.textWidth;
    const auto creditsTw = m.creditsDisplay.creditsLabel.textWidth;
    // The reset button is as wide as its text in a 19-point font, rounded up, plus 10 pixels.
    const auto resetWidth = (int) std::ceil (juce::Font (19.0f).getStringWidthFloat (m.resetButton.getButtonText())) + 10;
    // A caption is centred under its knob at y 158: with textWidth 40 and centreX 176 it spans x
    // 154 to 199, since (40 + 5) / 2 rounds down to 22.
    const auto captionAt = [] (const TolvoLabel& label, int centreX) { return juce::Rectangle<int> (centreX - (label.textWidth + 5) / 2, 158, label.textWidth + 5, 20); };

    // Bounds are relative to each component's parent: captions at (10, 10) sit inside their group.
    // With a settings textWidth of 60 the button spans x 704 to 810, 20 pixels from the right
    // edge, and the credits display ends exactly at x 704.
    const std::pair<juce::Component*, juce::Rectangle<int>> table[] {
        { &m.settingsButton, { 830 - settingsTw - 66, 24, settingsTw + 46, 20 } },
        { &m.creditsDisplay, { 830 - settingsTw - 66 - creditsTw - 17, 19, creditsTw + 17, 28 } },
        { &m.velocityGroup, { 25, 65, 385, 122 } },
        { &m.strumGroup, { 420, 65, 385, 122 } },
        { &m.velocityTitle, { 25, 75, 385, 20 } },
        { &m.strumTitle, { 420, 75, 385, 20 } },
        { &m.levelSlider, { 144, 93, 65, 65 } },
        { &m.velocityHumanizeSlider, { 226, 93, 65, 65 } },
        { &m.directionControl, { 518, 107, 38, 38 } },
        { &m.spreadSlider, { 579, 93, 65, 65 } },
        { &m.strumHumanizeSlider, { 660, 93, 65, 65 } },
        { &m.levelCaption, captionAt (m.levelCaption, 176) },
        { &m.velocityHumanizeCaption, captionAt (m.velocityHumanizeCaption, 258) },
        { &m.directionCaption, captionAt (m.directionCaption, 537) },
        { &m.spreadCaption, captionAt (m.spreadCaption, 611) },
        { &m.strumHumanizeCaption, captionAt (m.strumHumanizeCaption, 692) },
        { &m.outputGroup, { 25, 197, 780, 110 } },
        { &m.outputCaption, { 10, 10, m.outputCaption.textWidth + 5, 20 } },
        { &m.chordNameLabel, { 340, 10, 100, 20 } },
        { &m.outputKeyboard, { 35, 237, 760, 60 } },
        { &m.transposeGroup, { 25, 317, 780, 47 } },
        { &m.transposeDownButton, { 390, 331, 20, 20 } },
        { &m.transposeUpButton, { 420, 331, 20, 20 } },
        { &m.transposeCaption, { 415 - m.transposeCaption.textWidth - 40, 330, m.transposeCaption.textWidth + 5, 20 } },
        { &m.transposeLabel, { 450, 330, 150, 20 } },
        { &m.resetButton, { 805 - resetWidth - 20, 330, resetWidth, 16 } },
        { &m.inputGroup, { 25, 374, 780, 110 } },
        { &m.inputCaption, { 10, 10, m.inputCaption.textWidth + 5, 20 } },
        { &m.bankNameLabel, { 190, 8, 400, 25 } },
        { &m.chordLibraryButton, { 780 - m.chordLibraryButton.textWidth - 46, 8, m.chordLibraryButton.textWidth + 36, 25 } },
        { &m.inputKeyboard, { 35, 414, 760, 60 } },
        { &m.favoriteButton, { 415 - (m.favoriteButton.textWidth + 51) / 2, 492, m.favoriteButton.textWidth + 51, 33 } },
        { &m.modifyPanel, { 25, 533, 780, 117 } },
        { &m.startSession, { 0, 658, 830, 40 } },
        { &m.footer, { 0, 703, 830, 30 } },
        // The modify panel at 780 by 117 and its prompt strip at 740 by 43.
        { &m.modifyPanel.titleLabel, { 16, 10, 370, 20 } },
        { &m.modifyPanel.viewHistoryButton, { 760 - (m.modifyPanel.viewHistoryButton.textWidth + 10), 10, m.modifyPanel.viewHistoryButton.textWidth + 10, 20 } },
        { &m.modifyPanel.inputContainer, { 20, 37, 740, 43 } },
        { &m.modifyPanel.inputContainer.promptEditor, { 10, 9, 651, 22 } },
        { &m.modifyPanel.inputContainer.submitButton, { 698 - m.modifyPanel.inputContainer.submitButton.textWidth, 7, m.modifyPanel.inputContainer.submitButton.textWidth + 35, 30 } },
    };

    // The ID, name and expected rectangle in the failure message tell which table row failed.
    for (const auto& [component, expected] : table)
        EXPECT_EQ (component->getBounds(), expected) << component->getComponentID() << " / " << component->getName() << " at " << expected.toString();

    // Only the example prompts button's position and height are fixed; its width follows its text.
    const auto& example = m.modifyPanel.examplePromptsButton;
    EXPECT_EQ (example.getPosition(), juce::Point<int> (20, 92));
    EXPECT_EQ (example.getHeight(), 14);

    // The panel: an ink tile with a grey rim around the panel-coloured prompt strip.
    const auto panel = m.modifyPanel.createComponentSnapshot (m.modifyPanel.getLocalBounds());
    // x 8 lies inside the tile but left of the prompt strip, which starts at x 20, so it shows the
    // ink background.
    EXPECT_EQ (panel.getPixelAt (8, 60), juce::Colour (0xFF1A1A1A));
    const auto rim = panel.getPixelAt (0, 60); // half covered: the outline is drawn inside the rounded clip
    // Any equal-channel grey brighter than the ink passes, because the rim pixel is partly blended
    // with what lies outside the rounded clip.
    EXPECT_TRUE (rim.getRed() == rim.getGreen() && rim.getGreen() == rim.getBlue() && rim.getRed() > 0x1A) << rim.toString();
    // (25, 58) lies inside the prompt strip at (20, 37, 740, 43) but outside its editor, so it
    // shows the strip's own colour.
    EXPECT_EQ (panel.getPixelAt (25, 58), juce::Colour (0xFF3F3F3F));
    EXPECT_EQ (m.modifyPanel.messageLabel.findColour (juce::Label::textColourId), juce::Colour (0xFFFF6262));

    // Labels inside their groups; the overlay and the update button are not shown yet.
    EXPECT_EQ (m.chordNameLabel.getParentComponent(), &m.outputGroup);
    EXPECT_EQ (m.chordLibraryButton.getParentComponent(), &m.inputGroup);
    // The overlay and the update button are only added as children when needed; a null parent
    // means neither is shown.
    EXPECT_EQ (m.overlay.getParentComponent(), nullptr);
    EXPECT_EQ (m.updateButton.getParentComponent(), nullptr);
    EXPECT_EQ (m.bankNameLabel.getText(), "Morning");
}

TEST_F (MainScreen, SlidersShowAndWriteTheEngineSettings)
{
    auto& player = processor->player;
    // These values are set before the screen exists to show how construction treats values outside
    // the knobs' ranges and steps.
    player.velocityLevel = 0; // below the knob's range: shown as 1, kept until moved
    player.velocityHumanize = 12;
    player.strumDelayMs = 200;    // beyond the knob's end: becomes 150
    player.strumHumanize = 0.256; // snapped to the knob's step

    buildScreen();
    // The level knob shows the clamped value 1, but the engine keeps 0 because building the screen
    // does not write this knob's value back.
    EXPECT_EQ (main->levelSlider.getValue(), 1.0);
    EXPECT_EQ (player.velocityLevel.load(), 0);
    EXPECT_EQ (player.velocityHumanize.load(), 12);
    EXPECT_EQ (main->spreadSlider.getValue(), 10.0);
    // Unlike the level, the spread knob writes its clamped value back: 200 ms becomes the 150 ms
    // maximum.
    EXPECT_EQ (player.strumDelayMs.load(), 150);
    EXPECT_DOUBLE_EQ (player.strumHumanize.load(), 0.26);

    // Each knob turned to its end writes the engine setting of the table.
    struct Case
    {
        juce::Slider* slider;
        std::function<double()> engineValue;
        double expected;
    };
    // Each case pairs a knob with a reader of the engine value it drives and the value expected at
    // the knob's maximum.
    const Case cases[] {
        { &main->levelSlider, [&] { return (double) player.velocityLevel.load(); }, 127.0 },
        { &main->velocityHumanizeSlider, [&] { return (double) player.velocityHumanize.load(); }, 70.0 },
        { &main->spreadSlider, [&] { return (double) player.strumDelayMs.load(); }, 150.0 },
        { &main->strumHumanizeSlider, [&] { return player.strumHumanize.load(); }, 1.0 },
    };

    for (const auto& c : cases)
    {
        // Moving to the minimum first makes the move to the maximum a real change, so the slider's
        // change notification fires even if the knob already sat at its end.
        c.slider->setValue (c.slider->getMinimum(), juce::sendNotificationSync);
        c.slider->setValue (c.slider->getMaximum(), juce::sendNotificationSync);
        // The knob's maximum in the message shows which case failed.
        EXPECT_DOUBLE_EQ (c.engineValue(), c.expected) << c.slider->getMaximum();
    }

    // The spread knob keeps its fraction: 7 ms shows as 7/15 and writes 7 back.
    main.reset();
    // 7 ms maps to 7 / 15 on a knob whose end of 10 stands for 150 ms; the value is not rounded on
    // the way in, so building writes 7 back unchanged.
    player.strumDelayMs = 7;
    buildScreen();
    EXPECT_DOUBLE_EQ (main->spreadSlider.getValue(), 7.0 / 15.0);
    EXPECT_EQ (player.strumDelayMs.load(), 7);

    // A rotary knob with no text box: the value is shown only by the knob's angle.
    EXPECT_TRUE (main->levelSlider.isRotary());
    EXPECT_EQ (main->levelSlider.getTextBoxPosition(), juce::Slider::NoTextBox);
}

TEST_F (MainScreen, DirectionControlMapsToTheEngine)
{
    // The index shown for the engine's direction.
    const std::pair<int32_t, size_t> shown[] { { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 0 }, { 7, 0 } };

    // The screen is rebuilt for each value because the control reads the engine's direction only
    // on construction: direction d shows as index (d + 1) mod 4, and an unknown value such as 7
    // shows as index 0.
    for (const auto& [direction, index] : shown)
    {
        processor->player.strumDirection = direction;
        buildScreen();
        EXPECT_EQ (main->directionControl.currentIndex, index) << direction;
        main.reset();
    }

    // Clicks from index 0: up (0, ascending next), down (1, descending next), alternating (2), random (3).
    processor->player.strumDirection = 3;
    buildScreen();
    auto& player = processor->player;
    const auto now = juce::Time::getCurrentTime();
    // mouseUp is called directly; the event's position and modifiers play no part in how the index
    // advances.
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &main->directionControl, &main->directionControl, now, {}, now, 1, false);

    // nextDescending is set to 1 beforehand so that the first click's reset to 0 can be observed.
    player.nextDescending = 1;
    main->directionControl.mouseUp (event);
    EXPECT_EQ (player.strumDirection.load(), 0);
    EXPECT_EQ (player.nextDescending.load(), 0);

    // The descending step sets nextDescending to 1; the alternating step that follows leaves it at
    // 1.
    main->directionControl.mouseUp (event);
    EXPECT_EQ (player.strumDirection.load(), 1);
    EXPECT_EQ (player.nextDescending.load(), 1);

    main->directionControl.mouseUp (event);
    EXPECT_EQ (player.strumDirection.load(), 2);
    EXPECT_EQ (player.nextDescending.load(), 1);

    main->directionControl.mouseUp (event);
    EXPECT_EQ (player.strumDirection.load(), 3);
}

TEST_F (MainScreen, ChordNameFollowsHeldKeysAndFavouriteKeepsTheLastChord)
{
    buildScreen();
    auto& m = *main;

    // Em is pressed first and Dm last; both labels show the most recent press.
    key (64, true);
    key (62, true);
    EXPECT_EQ (m.chordNameLabel.getText(), "Dm");
    EXPECT_EQ (m.transposeLabel.getText(), "Dm");

    // Releasing the shown key moves to the lowest key still held.
    key (62, false);
    // With Dm released, 64 is the only key still held, so Em comes back as the current chord.
    EXPECT_EQ (m.chordNameLabel.getText(), "Em");
    EXPECT_EQ (m.getCurrentChordNote(), 64);

    // Releasing the last one clears the names; the favourite still acts on Em.
    key (64, false);
    EXPECT_EQ (m.chordNameLabel.getText(), "");
    EXPECT_EQ (m.transposeLabel.getText(), "");
    EXPECT_EQ (m.getCurrentChordNote(), -1);

    // Clearing the dirty flag first shows that the favourite click is what sets it.
    TolvoApp::getInstance().dirty = false;
    click (m.favoriteButton);
    // The favourite acts on Em, the last chord triggered, even though no key is held and the
    // labels are empty.
    EXPECT_TRUE (first->chords[2].favorited.load());
    EXPECT_TRUE (TolvoApp::getInstance().dirty.load());
    EXPECT_EQ (m.favoriteButton.getButtonText(), "Unfavorite chord");
    EXPECT_TRUE ((bool) m.favoriteButton.getProperties()["active"]);

    // Keys without a chord change nothing.
    key (70, true);
    // Key 70 has no chord in the bank, so the empty name stays.
    EXPECT_EQ (m.chordNameLabel.getText(), "");
    key (70, false);
}

TEST_F (MainScreen, FavouriteToggleRecoloursTheKeysBar)
{
    buildScreen();
    auto& m = *main;
    key (60, true);
    key (60, false);

    // The key rectangle is in the keyboard's coordinates; adding the keyboard's position maps it
    // into the screen's snapshot, and 4 pixels above the key's bottom falls on the chord bar.
    const auto barColour = [&m] {
        const auto shot = m.createComponentSnapshot (m.getLocalBounds());
        const auto keyArea = m.inputKeyboard.getRectangleForKey (60) + m.inputKeyboard.getPosition().toFloat();
        return shot.getPixelAt ((int) keyArea.getCentreX(), (int) keyArea.getBottom() - 4);
    };

    // Before any favourite the bar of a chord key is blue; favouriting turns it yellow and
    // unfavouriting turns it blue again.
    EXPECT_EQ (barColour(), juce::Colour (0xFF426BFF));
    click (m.favoriteButton);
    EXPECT_TRUE (first->chords[0].favorited.load());
    EXPECT_EQ (barColour(), juce::Colour (0xFFF9CC04));
    click (m.favoriteButton);
    EXPECT_FALSE (first->chords[0].favorited.load());
    EXPECT_EQ (m.favoriteButton.getButtonText(), "Favorite chord");
    EXPECT_EQ (barColour(), juce::Colour (0xFF426BFF));
}

TEST_F (MainScreen, TransposeActsOnTheLastTriggeredChordAndSaturates)
{
    buildScreen();
    auto& m = *main;

    // Before any trigger the buttons do nothing.
    click (m.transposeUpButton);
    // With no chord triggered yet, the transpose buttons have no chord to act on.
    EXPECT_EQ (first->chords[0].transpose.load(), 0);

    key (62, true);
    // Cmaj7 is the last trigger, so both transpose clicks go to chords[0] and Dm keeps 0.
    key (60, true); // the last trigger: Cmaj7, although the name shows the last press too
    click (m.transposeUpButton);
    click (m.transposeUpButton);
    EXPECT_EQ (first->chords[0].transpose.load(), 2);
    EXPECT_EQ (first->chords[1].transpose.load(), 0);
    EXPECT_EQ (m.transposeLabel.getText(), "Cmaj7 (+2)");

    for (int i = 0; i < 3; ++i)
        click (m.transposeDownButton);
    // Three steps down from +2 give -1, shown with its sign after the name.
    EXPECT_EQ (m.transposeLabel.getText(), "Cmaj7 (-1)");

    click (m.resetButton);
    EXPECT_EQ (m.transposeLabel.getText(), "Cmaj7");
    key (60, false);
    key (62, false);

    // The new transpose applies to the chord's next trigger.
    click (m.transposeUpButton);
    // Drains the note-offs of the releases above so only the next trigger's notes are collected.
    playedNotes();
    processor->triggerNoteFromUi (60, true);
    // Cmaj7's 60, 64, 67 and 71 each raised by the new transpose of one semitone.
    EXPECT_EQ (playedNotes(), (std::vector<int> { 61, 65, 68, 72 }));
    processor->triggerNoteFromUi (60, false);
    playedNotes();

    // At the ends of the signed 8-bit range the value stays put instead of wrapping.
    first->chords[0].transpose = 127;
    click (m.transposeUpButton);
    EXPECT_EQ (first->chords[0].transpose.load(), 127);
    first->chords[0].transpose = -128;
    click (m.transposeDownButton);
    EXPECT_EQ (first->chords[0].transpose.load(), -128);
}

TEST_F (MainScreen, BankSelectionResetsChordStateButKeepsTheChordName)
{
    buildScreen();
    auto& m = *main;
    // Key 60 stays held while the bank changes, to show that the chord name survives the switch.
    key (60, true); // held across the selection
    // An error message is set so the test can show that the bank selection hides it.
    m.modifyPanel.setMessage (true, "old error");

    processor->selectBankFromHistory (firstIndex + 1);
    // The bank change reaches the screen through the message loop, so the test waits until the
    // label shows the new name.
    ASSERT_TRUE (runMessageLoopUntil ([&m] { return m.bankNameLabel.getText() == "Evening"; }));

    EXPECT_EQ (m.inputKeyboard.getChordBank(), second);
    EXPECT_EQ (m.outputKeyboard.getChordBank(), second);
    EXPECT_EQ (m.transposeLabel.getText(), "");
    EXPECT_EQ (m.chordNameLabel.getText(), "Cmaj7");
    // No current chord after the switch, although Cmaj7's name stays on the label.
    EXPECT_EQ (m.getCurrentChord(), nullptr);
    EXPECT_FALSE (m.modifyPanel.messageLabel.isVisible());

    // Favourite does nothing until a chord of the new bank plays.
    click (m.favoriteButton);
    // Neither bank changes: the old bank's chord is no longer current, and the new bank has not
    // played one yet.
    EXPECT_FALSE (first->chords[0].favorited.load());
    EXPECT_FALSE (second->chords[0].favorited.load());

    // The name stays until the next trigger or release.
    key (60, false);
    // The release of the held key is what finally clears the name left from the old bank.
    EXPECT_EQ (m.chordNameLabel.getText(), "");
}

TEST_F (MainScreen, UpdateNoticeOpensItsPopupOnlyTheFirstTime)
{
    auto& app = TolvoApp::getInstance();
    // 1.7.0 is newer than the running version: with latestVersion set to 1.6.0 the popup test
    // below sees no update button.
    app.latestVersion = "1.7.0";
    // Both flags are cleared so the test shows that the first screen sets them when it opens the
    // popup.
    app.updateHasNagged = false;
    app.dirty = false;

    buildScreen();
    EXPECT_EQ (main->updateButton.getParentComponent(), main.get());
    EXPECT_TRUE (main->updateButton.isVisible());
    ASSERT_EQ (main->overlay.getParentComponent(), main.get());
    EXPECT_EQ (main->overlay.getPopupType(), Popup::updateAvailable);
    EXPECT_EQ (main->overlay.getBounds(), juce::Rectangle<int> (0, 0, screenWidth, screenHeight));
    EXPECT_TRUE (app.updateHasNagged.load());
    EXPECT_TRUE (app.dirty.load());
    // The update button sits at x 160 and is 22 pixels wider than its text.
    EXPECT_EQ (main->updateButton.getBounds(), juce::Rectangle<int> (160, 19, main->updateButton.textWidth + 22, 28));

    // Closing removes the overlay; a second screen shows only the button.
    main->overlay.onClose();
    EXPECT_EQ (main->overlay.getParentComponent(), nullptr);
    main.reset();
    buildScreen();
    EXPECT_EQ (main->updateButton.getParentComponent(), main.get());
    EXPECT_EQ (main->overlay.getParentComponent(), nullptr);

    // A later announcement without the flag shows the button only; with it, the popup.
    app.updateAvailableEvent.send ("1.8.0", false);
    EXPECT_EQ (main->overlay.getParentComponent(), nullptr);
    app.updateAvailableEvent.send ("1.8.0", true);
    EXPECT_EQ (main->overlay.getParentComponent(), main.get());

    // A click on the button opens the popup too.
    main->overlay.onClose();
    click (main->updateButton);
    EXPECT_EQ (main->overlay.getPopupType(), Popup::updateAvailable);
    EXPECT_EQ (main->overlay.getParentComponent(), main.get());
}

TEST_F (MainScreen, PopupRequestsAndChordLibraryOpenTheirPopups)
{
    TolvoApp::getInstance().latestVersion = "1.6.0";
    buildScreen();
    EXPECT_EQ (main->updateButton.getParentComponent(), nullptr);

    // Both values of the request open the same popup, which is checked to be the last child, drawn
    // above everything else.
    for (bool verify : { false, true })
    {
        TolvoApp::getInstance().popupRequestEvent.send (verify);
        EXPECT_EQ (main->overlay.getPopupType(), Popup::needMoreCredits) << verify;
        EXPECT_EQ (main->getChildren().getLast(), &main->overlay) << verify;
        main->overlay.onClose();
    }

    click (main->chordLibraryButton);
    EXPECT_EQ (main->overlay.getPopupType(), Popup::chordLibrary);
    EXPECT_EQ (main->overlay.getParentComponent(), main.get());
}

//==============================================================================
TEST_F (MainScreen, SettingsMenuItemsAndPages)
{
    auto& app = TolvoApp::getInstance();
    {
        // The username is written under the app's state lock.
        const juce::ScopedLock sl (app.stateLock);
        app.username = "ann";
    }
    buildScreen();

    struct Item
    {
        int id;
        juce::String text;
        bool enabled;
    };
    std::vector<Item> items;
    const juce::PopupMenu* languages = nullptr;
    int separators = 0;

    // Only the top level is walked here; the language submenu is kept and walked separately.
    const auto menu = main->createSettingsMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            ++separators;
        else if (item.subMenu != nullptr)
        {
            languages = item.subMenu.get();
            EXPECT_EQ (item.text, "Language");
        }
        else
            items.push_back ({ item.itemID, item.text, item.isEnabled });
    }

    // Seven enabled actions, then the username and the version as disabled information rows.
    const std::vector<std::tuple<int, const char*, bool>> expected {
        { 1, "Account", true },
        { 2, "Buy more credits", true },
        { 3, "Orva Discord", true },
        { 4, "Feedback", true },
        { 5, "Support", true },
        { 6, "User Manual", true },
        { 7, "Logout", true },
        { 8, "ann", false },
        { 9, "Version 1.6.0", false },
    };
    ASSERT_EQ (items.size(), expected.size());
    for (size_t i = 0; i < items.size(); ++i)
    {
        EXPECT_EQ (items[i].id, std::get<0> (expected[i]));
        EXPECT_EQ (items[i].text, std::get<1> (expected[i]));
        EXPECT_EQ (items[i].enabled, std::get<2> (expected[i]));
    }
    // One separator sits among the top-level rows.
    EXPECT_EQ (separators, 1);

    ASSERT_NE (languages, nullptr);
    int row = 0;
    for (juce::PopupMenu::MenuItemIterator it (*languages); it.next(); ++row)
    {
        // Language items are numbered from 100 in the order of availableLanguages, and none is
        // ticked.
        EXPECT_EQ (it.getItem().itemID, 100 + row);
        EXPECT_EQ (it.getItem().text, availableLanguages[(size_t) row].displayName);
        EXPECT_FALSE (it.getItem().isTicked);
    }
    EXPECT_EQ (row, 10);

    // The pages come from the one place of web addresses; Feedback and Support share one.
    const std::pair<int, juce::URL> pages[] {
        { 1, tolvo::web::account() },
        { 2, tolvo::web::plans() },
        { 3, tolvo::web::community() },
        { 4, tolvo::web::contact() },
        { 5, tolvo::web::contact() },
        { 6, tolvo::web::manual() },
    };
    // Each page must match the web helper's address and be openable by it.
    for (const auto& [id, url] : pages)
    {
        EXPECT_EQ (MainComponent::getMenuPage (id).toString (true), url.toString (true)) << id;
        EXPECT_TRUE (tolvo::web::isOpenable (MainComponent::getMenuPage (id))) << id;
    }
    // Logout has no page; the item acts through the onLogout callback instead.
    EXPECT_TRUE (MainComponent::getMenuPage (7).isEmpty());

    // Logout calls the editor's callback; dismissal and the information items do nothing.
    int logouts = 0;
    main->onLogout = [&logouts] { ++logouts; };
    // 0 is a dismissed menu, 8 and 9 the information rows, 99 an unused ID and 110 the ID just
    // past the ten language items; only 7 acts, and the language stays English.
    for (int id : { 0, 8, 9, 99, 110, 7 })
        main->handleMenuResult (id);
    EXPECT_EQ (logouts, 1);
    EXPECT_EQ (app.getLanguage(), "en");
}

TEST_F (MainScreen, LanguageFromTheMenuTranslatesTheNextMenuOnly)
{
    buildScreen();
    auto& app = TolvoApp::getInstance();
    const auto captionBefore = main->levelCaption.getText();

    // The German row is searched for rather than assumed, so its menu ID follows the list's order.
    int german = -1;
    for (size_t row = 0; row < availableLanguages.size(); ++row)
        if (availableLanguages[row].code == "de")
            german = (int) row;
    ASSERT_GE (german, 0);

    const auto expectedAccount = availableLanguages[(size_t) german].createTranslation()->translate (tolvo::texts::account);
    // Guards the test: if German's text equalled the English one, the check below would prove
    // nothing.
    ASSERT_NE (expectedAccount, "Account");

    main->handleMenuResult (MainComponent::firstLanguageItem + german);
    // The language change is given time on the message loop before the next menu is built.
    runMessageLoopFor (20);
    EXPECT_EQ (app.getLanguage(), "de");

    const auto menu = main->createSettingsMenu();
    juce::PopupMenu::MenuItemIterator it (menu);
    ASSERT_TRUE (it.next());
    // The first top-level item, Account, is now in German.
    EXPECT_EQ (it.getItem().text, expectedAccount);

    // Texts already on the screen keep their language.
    EXPECT_EQ (main->levelCaption.getText(), captionBefore);

    main->handleMenuResult (MainComponent::firstLanguageItem); // English again
    EXPECT_EQ (app.getLanguage(), "en");
}
