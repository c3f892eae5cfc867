// The popup frame, the four information popups, the overlay that shows every
// popup, the generating popup and the toast: layouts against their tables, the
// closing rules, the cancel steps and their order, and the toast's timer.
#include "../TestUtils.h"
#include "UiTestSupport.h"
#include "core/TolvoApp.h"
#include "processor/OrvatolvoAudioProcessor.h"
#include "ui/WebPages.h"
#include "ui/popups/ChordInspirationComponent.h"
#include "ui/popups/ChordLibrary.h"
#include "ui/popups/GeneratingComponent.h"
#include "ui/popups/NeedMoreCreditsComponent.h"
#include "ui/popups/NewChordInspirationComponent.h"
#include "ui/popups/OverlayComponent.h"
#include "ui/popups/ToastWindow.h"
#include "ui/popups/UpdateAvailableComponent.h"
#include "ui/popups/ViewHistoryComponent.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using uitest::expectBounds;
using uitest::expectPixel;

// The colour the tests expect for titles, links, the generating label and the toast fill.
const juce::Colour accent (0xFFF9CC04);
const juce::Colour white (0xFFFFFFFF);

/** Clicks a button the way JUCE delivers a click (posted, then dispatched). */
void click (juce::Button& button)
{
    button.triggerClick();
    // Callers check the click's effects straight after this returns, so the message loop must have
    // run first.
    uitest::pumpMessages (20);
}

// Uses UiTest's setup unchanged.
class PopupsTest : public uitest::UiTest
{
};

//==============================================================================
TEST_F (PopupsTest, ChordModificationExamplesLayoutAndTexts)
{
    ChordInspirationComponent popup;
    // The popup is laid out at the 500 by 650 size the overlay gives it.
    popup.setSize (500, 650);

    const auto& e = popup.exampleEditors;
    // Each example starts 15 pixels below the end of the one before it: 75 + 20 + 15 = 110, 145 +
    // 40 + 15 = 200, 350 + 55 + 15 = 420. The button sits at 580, below the last example's end at
    // 555.
    expectBounds ({
        { "title", &popup.titleLabel, { 30, 30, 440, 30 } },
        { "example 1", &e[0], { 40, 75, 440, 20 } },
        { "example 2", &e[1], { 40, 110, 440, 20 } },
        { "example 3", &e[2], { 40, 145, 440, 40 } },
        { "example 4", &e[3], { 40, 200, 440, 60 } },
        { "example 5", &e[4], { 40, 275, 440, 60 } },
        { "example 6", &e[5], { 40, 350, 440, 55 } },
        { "example 7", &e[6], { 40, 420, 440, 60 } },
        { "example 8", &e[7], { 40, 495, 440, 60 } },
        { "Got it!", &popup.dismissButton, { 30, 580, 440, 38 } },
    });

    EXPECT_EQ (popup.titleLabel.getText(), "Chord modification examples");
    EXPECT_EQ (popup.titleLabel.findColour (juce::Label::textColourId), accent);
    EXPECT_EQ (e[0].getText(), "- \"Make these chords more complex/simple\"");
    // The texts carry their own line breaks as a space followed by a newline, and are compared
    // exactly.
    EXPECT_EQ (e[2].getText(), "- Ask for specific chord progressions or a variety of chord \nprogressions found in the requested style");
    EXPECT_TRUE (e[5].getText().contains ("borrowed \nchords, or secondary dominants. Example: \"...include"));
    EXPECT_TRUE (e[7].getText().endsWith ("cohesive progression.\""));
    EXPECT_EQ (popup.dismissButton.getButtonText(), "Got it!");
    EXPECT_EQ (popup.dismissButton.getComponentID(), "dismissButton");

    // Every example must be a read-only, caret-free, multi-line editor that is a direct child of
    // the popup.
    for (auto& editor : e)
    {
        EXPECT_TRUE (editor.isReadOnly());
        EXPECT_FALSE (editor.isCaretVisible());
        EXPECT_TRUE (editor.isMultiLine());
        EXPECT_EQ (editor.getParentComponent(), &popup);
    }
}

TEST_F (PopupsTest, ExamplePromptsLayoutAndTexts)
{
    NewChordInspirationComponent popup;
    popup.setSize (500, 620);

    const auto& e = popup.exampleEditors;
    // The same 15-pixel gap applies here: 215 + 20 + 15 = 250 and 250 + 60 + 15 = 325.
    const int ys[] = { 75, 110, 145, 180, 215, 250, 325, 400, 475 };
    const int hs[] = { 20, 20, 20, 20, 20, 60, 60, 60, 60 };
    for (size_t i = 0; i < e.size(); ++i)
    {
        EXPECT_EQ (e[i].getBounds(), juce::Rectangle<int> (40, ys[i], 440, hs[i])) << "prompt " << i + 1;
        // Every prompt is wrapped in double quotes.
        EXPECT_TRUE (e[i].getText().startsWith ("\"") && e[i].getText().endsWith ("\"")) << "prompt " << i + 1;
    }
    expectBounds ({ { "title", &popup.titleLabel, { 30, 30, 440, 30 } }, { "Got it!", &popup.dismissButton, { 30, 560, 440, 38 } } });

    EXPECT_EQ (popup.titleLabel.getText(), "Example chord prompts");
    EXPECT_EQ (e[1].getText(), "\"Please provide a few common chord progressions used in pop music.\"");
    EXPECT_TRUE (e[6].getText().endsWith ("with appropriate octave placements\""));
    EXPECT_TRUE (e[7].getText().contains ("commonly used in \n"));
    EXPECT_TRUE (e[8].getText().endsWith ("space and atmosphere. \""));
}

TEST_F (PopupsTest, UpdateAvailableLayoutAndVersionLine)
{
    auto& app = TolvoApp::getInstance();
    // latestVersion is a field on the shared application object. It must be set before the popup
    // is built for 1.7.2 to appear in the line.
    app.latestVersion = "1.7.2";
    UpdateAvailableComponent popup;
    popup.setSize (460, 220);

    expectBounds ({
        { "title", &popup.titleLabel, { 10, 30, 440, 30 } },
        { "version", &popup.versionLabel, { 10, 78, 440, 20 } },
        { "changes", &popup.changesLabel, { 10, 113, 440, 20 } },
        { "download", &popup.downloadButton, { 120, 155, 220, 38 } },
    });

    // The line is the version on the left, then a separator, then latestVersion. The left part
    // stays 1.6.0 even after latestVersion is cleared below.
    EXPECT_EQ (popup.versionLabel.getText(), juce::String (juce::CharPointer_UTF8 ("1.6.0 \xe2\x86\x92 1.7.2")));
    EXPECT_EQ (popup.titleLabel.getJustificationType(), juce::Justification::centred);
    // The download button has the ID yesButton, the same ID as the credits popup's buy button.
    EXPECT_EQ (popup.downloadButton.getComponentID(), "yesButton");
    EXPECT_EQ (popup.downloadButton.getButtonText(), "Download now");

    // The line is read once: a later version reaches only popups built afterwards.
    app.latestVersion = {};
    EXPECT_TRUE (popup.versionLabel.getText().endsWith ("1.7.2"));
    UpdateAvailableComponent later;
    // Built after the clear, this popup shows the separator with nothing after it.
    EXPECT_EQ (later.versionLabel.getText(), juce::String (juce::CharPointer_UTF8 ("1.6.0 \xe2\x86\x92 ")));
}

TEST_F (PopupsTest, NeedMoreCreditsLayoutLinksAndOrder)
{
    NeedMoreCreditsComponent popup;
    popup.setSize (475, 385);

    expectBounds ({
        { "title", &popup.titleLabel, { 30, 30, 415, 30 } },
        { "buy label", &popup.buyLabel, { 30, 75, 415, 20 } },
        { "buy button", &popup.buyButton, { 133, 110, 207, 38 } },
        { "earn label", &popup.earnLabel, { 30, 173, 415, 20 } },
        { "survey link", &popup.surveyLink, { 30, 208, 415, 25 } },
        { "referral link", &popup.referralLink, { 30, 248, 415, 25 } },
        { "Close", &popup.dismissButton, { 133, 298, 207, 38 } },
    });

    // Both links come from tolvo::web and are compared as URL objects.
    EXPECT_EQ (popup.surveyLink.getURL(), tolvo::web::survey());
    EXPECT_EQ (popup.referralLink.getURL(), tolvo::web::account());
    EXPECT_TRUE (tolvo::web::isOpenable (popup.surveyLink.getURL()));
    EXPECT_EQ (popup.surveyLink.findColour (juce::HyperlinkButton::textColourId), accent);
    EXPECT_EQ (popup.referralLink.getButtonText(), "Invite friends with your referral link to earn 10 credits each");
    EXPECT_EQ (popup.buyButton.getComponentID(), "yesButton");
    EXPECT_EQ (popup.dismissButton.getButtonText(), "Close");

    // Children are added top to bottom.
    const std::vector<juce::Component*> order { &popup.titleLabel, &popup.buyLabel, &popup.buyButton, &popup.earnLabel,
                                                &popup.surveyLink, &popup.referralLink, &popup.dismissButton };
    // Checking the count first ensures that nothing extra sits among the expected children.
    ASSERT_EQ (popup.getNumChildComponents(), (int) order.size());
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ (popup.getChildComponent ((int) i), order[i]) << "child " << i;
}

TEST_F (PopupsTest, ClosingButtonsCallOnCloseOnlyWhenSet)
{
    ChordInspirationComponent examples;
    NewChordInspirationComponent prompts;
    NeedMoreCreditsComponent credits;
    // Each pair is a popup and the button that closes it. The loop runs the same two clicks on all
    // three.
    const std::vector<std::pair<PopupComponent*, juce::Button*>> closers {
        { &examples, &examples.dismissButton },
        { &prompts, &prompts.dismissButton },
        { &credits, &credits.dismissButton }
    };

    for (auto [popup, button] : closers)
    {
        click (*button); // no callback yet: nothing happens, nothing breaks

        int calls = 0;
        // setOnClose installs the callback; a single click must then call it exactly once.
        popup->setOnClose ([&calls] { ++calls; });
        click (*button);
        EXPECT_EQ (calls, 1) << button->getButtonText();
    }
}

TEST_F (PopupsTest, BlackPanelHasRoundedCornersAndGreyOutline)
{
    NeedMoreCreditsComponent popup;
    // Host places the popup at 100, 100, so its fill, corner and edge can be sampled at absolute
    // coordinates.
    uitest::Host host (popup, { 100, 100, 475, 385 });
    const auto image = uitest::snapshot (host);

    // 237, 160 lies in the gap between the buy button and the earn label, so it must be the black
    // fill.
    expectPixel (image, 100 + 237, 100 + 160, juce::Colour (0xFF000000), "panel fill");
    // One pixel in from the corner lies outside the rounded edge and shows what is behind the
    // panel.
    expectPixel (image, 101, 101, juce::Colour (0xFF1A1A1A), "outside the rounded corner");
    // x = 100 is the panel's left edge, so the outline colour is checked there within tolerance
    // 40.
    expectPixel (image, 100, 100 + 190, juce::Colour (0xFF9F9F9F), "left outline", 40);
    // The title text must use the accent colour somewhere within its bounds.
    EXPECT_TRUE (uitest::areaContains (image, popup.titleLabel.getBounds() + juce::Point<int> (100, 100), accent));
}

//==============================================================================
struct OverlayFixture : public uitest::UiTest
{
    // Declared before overlay because overlay takes it in its constructor, and members are built
    // in declaration order.
    OrvatolvoAudioProcessor processor;
    OverlayComponent overlay { processor };
    // Counts calls to the overlay's onClose.
    int closes = 0;

    // Shows the popup, then sizes the overlay, which defaults to the 830 by 733 main screen. Each
    // call replaces onClose with the counter.
    void show (Popup value, int w = 830, int h = 733)
    {
        overlay.showPopup (value);
        overlay.setBounds (0, 0, w, h);
        overlay.onClose = [this] { ++closes; };
    }
};

TEST_F (OverlayFixture, PlacesEveryPopupAndItsCloseButton)
{
    struct Row
    {
        Popup value;
        juce::Rectangle<int> popup;
        juce::String closeText;
        juce::Rectangle<int> close;
    };
    // Popups are centred in the overlay with halves dropped: chord inspiration lands at (830 -
    // 500) / 2 = 165 and (733 - 650) / 2 = 41.5, giving 41. The chord library fills the overlay
    // and labels its close button Close. In the other rows the button has no text and sits 15
    // pixels below the popup's top, except in the session-history row.
    const Row table[] = {
        { Popup::chordLibrary, { 0, 0, 830, 733 }, "Close", { 745, 19, 80, 30 } },
        { Popup::chordInspiration, { 165, 41, 500, 650 }, "", { 605, 56, 90, 34 } },
        { Popup::newChordInspiration, { 165, 56, 500, 620 }, "", { 605, 71, 90, 34 } },
        { Popup::sessionHistory, { 75, 86, 680, 560 }, "", { 695, 115, 90, 34 } },
        { Popup::updateAvailable, { 185, 256, 460, 220 }, "", { 590, 271, 90, 34 } },
        { Popup::needMoreCredits, { 177, 174, 475, 385 }, "", { 597, 189, 90, 34 } },
    };

    for (const auto& row : table)
    {
        show (row.value);
        // Tags any failure with the row's enum value.
        SCOPED_TRACE ((int) row.value);
        ASSERT_NE (overlay.getPopup(), nullptr);
        EXPECT_EQ (overlay.getPopup()->getBounds(), row.popup);
        EXPECT_EQ (overlay.closeButton.getBounds(), row.close);
        EXPECT_EQ (overlay.closeButton.getButtonText(), row.closeText);
        EXPECT_TRUE (overlay.closeButton.isVisible());
        EXPECT_EQ (overlay.closeButton.getComponentID(), "closeButton");
        EXPECT_EQ (overlay.getChildren().getLast(), &overlay.closeButton) << "the close button lies above the popup";
    }

    // The 450 by 210 generating popup is centred the same way: (830 - 450) / 2 = 190, and 261.5
    // gives 261. It shows no close button.
    show (Popup::generating);
    EXPECT_EQ (overlay.getPopup()->getBounds(), juce::Rectangle<int> (190, 261, 450, 210));
    EXPECT_FALSE (overlay.closeButton.isVisible());
}

TEST_F (OverlayFixture, SmallerOverlayGivesNegativeOffsets)
{
    // Halving a negative value drops toward zero: (800 - 830) / 2 = -15, and (700 - 733) / 2 =
    // -16.5 gives -16. The library's close button keeps 85 pixels from the right edge: 800 - 85 =
    // 715.
    show (Popup::chordLibrary, 800, 700);
    EXPECT_EQ (overlay.getPopup()->getBounds(), juce::Rectangle<int> (-15, -16, 830, 733));
    EXPECT_EQ (overlay.closeButton.getBounds(), juce::Rectangle<int> (715, 19, 80, 30));

    // (401 - 475) / 2 = -37, and (100 - 385) / 2 = -142.5 gives -142.
    show (Popup::needMoreCredits, 401, 100);
    EXPECT_EQ (overlay.getPopup()->getBounds(), juce::Rectangle<int> (-37, -142, 475, 385));
}

TEST_F (OverlayFixture, NewPopupReplacesTheHeldOneAndUnknownValuesMoveNothing)
{
    show (Popup::chordInspiration);
    // The SafePointer turns null when the component is deleted, so it shows whether the popup is
    // still alive.
    juce::Component::SafePointer<PopupComponent> first (overlay.getPopup());
    // Calls the overlay's onClose directly, which runs the fixture's counter.
    overlay.onClose();
    EXPECT_NE (first, nullptr) << "closing does not destroy the popup";

    show (Popup::generating);
    EXPECT_EQ (first, nullptr) << "the next popup replaces it";
    EXPECT_NE (dynamic_cast<GeneratingComponent*> (overlay.getPopup()), nullptr);
    EXPECT_FALSE (overlay.closeButton.isVisible()) << "the generating popup shows without a close button";

    show (Popup::needMoreCredits);
    auto* held = overlay.getPopup();
    const auto popupBounds = held->getBounds();
    const auto closeBounds = overlay.closeButton.getBounds();

    // Value 2 builds no popup here. The held popup, its bounds, the close button's place and its
    // top position all stay the same. The close text becomes Close, and getPopupType reports the
    // new value.
    overlay.showPopup (static_cast<Popup> (2));
    EXPECT_EQ (overlay.getPopup(), held);
    EXPECT_EQ (overlay.getPopupType(), static_cast<Popup> (2));
    EXPECT_EQ (held->getBounds(), popupBounds);
    EXPECT_EQ (overlay.closeButton.getBounds(), closeBounds);
    EXPECT_EQ (overlay.closeButton.getButtonText(), "Close");
    EXPECT_EQ (overlay.getChildren().getLast(), &overlay.closeButton);
    EXPECT_EQ (held->getParentComponent(), &overlay);

    // A fresh overlay with an unknown value has only its close button.
    OverlayComponent empty (processor);
    empty.showPopup (static_cast<Popup> (5));
    empty.setBounds (0, 0, 830, 733);
    EXPECT_EQ (empty.getPopup(), nullptr);
    EXPECT_EQ (empty.getNumChildComponents(), 1);
}

TEST_F (OverlayFixture, CloseButtonAndPopupButtonsReachTheOwner)
{
    // The overlay's close button and the popup's own dismiss button both lead to the overlay's
    // onClose.
    show (Popup::needMoreCredits);
    click (overlay.closeButton);
    EXPECT_EQ (closes, 1);

    auto* popup = dynamic_cast<NeedMoreCreditsComponent*> (overlay.getPopup());
    ASSERT_NE (popup, nullptr);
    click (popup->dismissButton);
    EXPECT_EQ (closes, 2);

    // Once onClose is cleared, both clicks must pass without calling anything.
    overlay.onClose = nullptr;
    click (overlay.closeButton);
    click (popup->dismissButton);
    EXPECT_EQ (closes, 2) << "an empty onClose ignores the closing buttons";
}

TEST_F (OverlayFixture, ClickPostedBeforeTheOverlayDiesReachesNothing)
{
    auto owned = std::make_unique<OverlayComponent> (processor);
    owned->showPopup (Popup::chordInspiration);
    owned->setBounds (0, 0, 830, 733);
    owned->onClose = [this] { ++closes; };

    // Both clicks are posted but not yet delivered when the overlay is destroyed.
    owned->closeButton.triggerClick();
    dynamic_cast<ChordInspirationComponent*> (owned->getPopup())->dismissButton.triggerClick();
    owned.reset();
    // The posted clicks are dispatched after the overlay is gone, and closes must stay 0.
    uitest::pumpMessages (50);
    EXPECT_EQ (closes, 0);
}

TEST_F (OverlayFixture, GoesAwayCloseButtonFirstThenThePopupThenOnClose)
{
    std::vector<std::string> order;

    // Records its name when the component it listens to starts being deleted.
    struct DeletionRecorder : juce::ComponentListener
    {
        DeletionRecorder (std::vector<std::string>& o, std::string n) : order (o), name (std::move (n)) {}
        void componentBeingDeleted (juce::Component&) override { order.push_back (name); }
        std::vector<std::string>& order;
        std::string name;
    };

    // Its destructor marks the moment the overlay's onClose function is destroyed.
    struct HeldByOnClose
    {
        explicit HeldByOnClose (std::vector<std::string>& o) : order (o) {}
        ~HeldByOnClose() { order.push_back ("onClose"); }
        std::vector<std::string>& order;
    };

    DeletionRecorder buttonRecorder (order, "closeButton"), popupRecorder (order, "popup");
    auto owned = std::make_unique<OverlayComponent> (processor);
    owned->showPopup (Popup::needMoreCredits);
    owned->setBounds (0, 0, 830, 733);
    owned->closeButton.addComponentListener (&buttonRecorder);
    owned->getPopup()->addComponentListener (&popupRecorder);

    auto held = std::make_shared<HeldByOnClose> (order);
    owned->onClose = [held] {};
    // After this reset, the lambda inside onClose holds the only reference. ~HeldByOnClose
    // therefore runs exactly when onClose is destroyed.
    held.reset();

    owned.reset();
    // Teardown order: close button first, then the popup, then onClose.
    EXPECT_EQ (order, (std::vector<std::string> { "closeButton", "popup", "onClose" }));
}

TEST_F (OverlayFixture, DimsTheScreenBehindThePopup)
{
    show (Popup::updateAvailable);
    juce::Component screen;
    screen.setSize (830, 733);
    struct White : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white); }
    } background;
    background.setBounds (0, 0, 830, 733);
    screen.addAndMakeVisible (background);
    // The overlay is added after the background, so it paints over the white.
    screen.addAndMakeVisible (overlay);

    const auto image = uitest::snapshot (screen);
    // White under black at 0xCC: 0xFF * (1 - 0xCC / 0xFF) = 0x33.
    expectPixel (image, 5, 5, juce::Colour (0xFF333333), "dimmed screen", 3);
    // 415, 400 lies inside the update popup at 185, 256, 460 by 220, so it shows the panel rather
    // than the dimming.
    expectPixel (image, 415, 400, juce::Colour (0xFF000000), "popup panel");
}

//==============================================================================
struct GeneratingFixture : public uitest::UiTest
{
    /** What the listeners of the request-in-progress event saw, in order. */
    struct Seen
    {
        // value is the event's argument. The two flags are read inside the listener, so they
        // record the state at the moment the event fired.
        bool value, cancelFlag, cancelledMark;
    };
    std::vector<Seen> seen;
    std::unique_ptr<TolvoChangeListener> listener;

    void SetUp() override
    {
        uitest::UiTest::SetUp();
        auto& app = TolvoApp::getInstance();
        // Both flags live in the shared application, so they are cleared to keep earlier tests out
        // of the checks.
        app.apiClient.cancelRequested = false;
        app.generationCancelled = false;
        // The listener is held by the fixture so it stays registered for the whole test.
        listener = app.requestInProgressEvent.on ([this, &app] (bool value) { seen.push_back ({ value, app.apiClient.cancelRequested.load(), app.generationCancelled.load() }); });
    }

    // Clears the records and both flags between the steps of one test.
    void reset()
    {
        seen.clear();
        TolvoApp::getInstance().apiClient.cancelRequested = false;
        TolvoApp::getInstance().generationCancelled = false;
    }
};

TEST_F (GeneratingFixture, LayoutAndPanel)
{
    GeneratingComponent popup;
    popup.setSize (450, 210);
    // The label spans the width minus 30 on each side, 450 - 60 = 390, and reaches down to the
    // button's top at 156. The 120-wide button is centred, (450 - 120) / 2 = 165, with 20 pixels
    // below it: 156 + 34 + 20 = 210.
    expectBounds ({ { "cancel", &popup.cancelButton, { 165, 156, 120, 34 } }, { "label", &popup.label, { 30, 20, 390, 136 } } });
    EXPECT_EQ (popup.label.getText(), "Generating new chords...");
    EXPECT_EQ (popup.label.getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (popup.label.findColour (juce::Label::textColourId), accent);
    EXPECT_EQ (popup.cancelButton.getButtonText(), "Cancel");
    EXPECT_GT (popup.cancelButton.textWidth, 0);
    // In JUCE a component receives keyPressed calls only when it can take keyboard focus, and the
    // escape key is handled that way below.
    EXPECT_TRUE (popup.getWantsKeyboardFocus());

    // Hosted at the popup's place in the overlay, 190, 261.
    uitest::Host host (popup, { 190, 261, 450, 210 });
    const auto image = uitest::snapshot (host);
    expectPixel (image, 190 + 10, 261 + 100, juce::Colour (0xFF1A1A1A), "panel");
    expectPixel (image, 190, 261 + 100, juce::Colour (0xFF4B4B4B), "outline", 40);

    popup.setSize (40, 20); // smaller than its margins: nothing negative
    EXPECT_GE (popup.label.getWidth(), 0);
    // The button keeps its fixed 120 width even when the popup is narrower.
    EXPECT_EQ (popup.cancelButton.getWidth(), 120);
}

TEST_F (GeneratingFixture, CancelAndEscapeRunTheCancelStepsFlagsFirst)
{
    GeneratingComponent popup;
    popup.setSize (450, 210);

    // A cancel click must fire the event once, with false, after both flags are already set.
    click (popup.cancelButton);
    ASSERT_EQ (seen.size(), 1u);
    EXPECT_FALSE (seen[0].value);
    EXPECT_TRUE (seen[0].cancelFlag) << "the client's cancel flag is set before the event";
    EXPECT_TRUE (seen[0].cancelledMark) << "generationCancelled is set before the event";

    reset();
    // Escape runs the same steps and reports the key as handled.
    EXPECT_TRUE (popup.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    ASSERT_EQ (seen.size(), 1u);
    EXPECT_TRUE (seen[0].cancelFlag && seen[0].cancelledMark && ! seen[0].value);

    reset();
    // Every other key is left unhandled and starts no cancel.
    for (const auto& key : { juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress ('a'), juce::KeyPress (juce::KeyPress::spaceKey) })
        EXPECT_FALSE (popup.keyPressed (key)) << key.getTextDescription();
    EXPECT_TRUE (seen.empty());
    EXPECT_FALSE (TolvoApp::getInstance().generationCancelled.load());
}

//==============================================================================
struct ToastFixture : public uitest::UiTest
{
    // The toast's parent in these tests. show adds the toast, and the toast removes itself from
    // it.
    juce::Component screen;
    ToastWindow toast;
    int closes = 0;

    void SetUp() override
    {
        uitest::UiTest::SetUp();
        screen.setSize (830, 733);
    }

    void show (const juce::String& text, int milliseconds)
    {
        // These are the bounds the modify panel's toast has on the main screen: (830 - 300) / 2 =
        // 265.
        toast.setBounds (265, 10, 300, 40);
        toast.label.setText (text, juce::dontSendNotification);
        toast.onClose = [this] { ++closes; };
        screen.addAndMakeVisible (toast);
        // Each call restarts the timer, which SecondShowRestartsTheCount relies on.
        toast.startTimer (milliseconds);
    }
};

TEST_F (ToastFixture, LayoutTextAndLook)
{
    // Without show, the label keeps its default text and the toast has no parent.
    toast.setSize (300, 40);
    EXPECT_EQ (toast.label.getText(), "Chords generated!");
    // The label is centred across the 300-wide toast: (300 - 150) / 2 = 75.
    expectBounds ({ { "close", &toast.closeButton, { 260, 3, 90, 34 } }, { "label", &toast.label, { 75, 7, 150, 25 } } });
    EXPECT_EQ (toast.closeButton.getComponentID(), "closeButtonToast");
    EXPECT_EQ (toast.closeButton.getButtonText(), "");
    EXPECT_EQ (toast.getParentComponent(), nullptr);

    const auto image = uitest::snapshot (toast);
    // 0, 20 on the left edge is the frame; 30, 20 inside it is the accent fill.
    expectPixel (image, 0, 20, juce::Colour (0xFF000000), "frame");
    expectPixel (image, 30, 20, accent, "fill");
}

TEST_F (ToastFixture, CloseClickRemovesAtOnceAndStopsTheTimer)
{
    // A 200 ms timer, clicked before it fires.
    show ("Generation canceled.", 200);
    click (toast.closeButton);
    EXPECT_EQ (toast.getParentComponent(), nullptr);
    EXPECT_FALSE (toast.isTimerRunning());
    EXPECT_EQ (closes, 1);

    // Pumps for twice the timer's length.
    uitest::pumpMessages (400);
    EXPECT_EQ (closes, 1) << "a stopped timer does not fire later";
}

TEST_F (ToastFixture, SecondShowRestartsTheCount)
{
    // Each show runs 400 ms. The second show at 250 ms restarts the count, so the toast is still
    // up at 500 ms.
    show ("Chords generated!", 400);
    uitest::pumpMessages (250);
    show ("Generation canceled.", 400);
    uitest::pumpMessages (250);
    EXPECT_EQ (toast.getParentComponent(), &screen) << "500 ms after the first show, 250 after the second";
    // Showing again does not add the toast a second time.
    EXPECT_EQ (screen.getNumChildComponents(), 1);
    EXPECT_EQ (toast.label.getText(), "Generation canceled.");

    // The toast leaves only once, after the second count, so onClose runs once.
    EXPECT_TRUE (tolvo::test::runMessageLoopUntil ([this] { return toast.getParentComponent() == nullptr; }, 2000));
    EXPECT_EQ (closes, 1);
}

TEST_F (ToastFixture, TimerWithoutOnCloseStillLeavesTheParent)
{
    show ("x", 50);
    // onClose is cleared after the timer starts; the toast must still leave its parent without it.
    toast.onClose = nullptr;
    EXPECT_TRUE (tolvo::test::runMessageLoopUntil ([this] { return toast.getParentComponent() == nullptr; }, 2000));
}

TEST_F (ToastFixture, DestroyedToastNeverFires)
{
    auto owned = std::make_unique<ToastWindow>();
    screen.addAndMakeVisible (*owned);
    owned->onClose = [this] { ++closes; };
    owned->startTimer (20);
    // The 20 ms timer is destroyed before it fires. After 100 ms of messages, closes must still be
    // 0.
    owned.reset();
    uitest::pumpMessages (100);
    EXPECT_EQ (closes, 0);
}
} // namespace
