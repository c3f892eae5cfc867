// The modify panel on a real main screen against the stand-in service over
// loopback HTTP: the generating popup while a request runs, the toast when it
// ends, the red message line for failures, cancel, the empty-prompt message and
// a request that outlives its screen.
#include "../TestUtils.h"

#include "StandInService.h"
#include "core/TolvoApp.h"
#include "core/UiTexts.h"
#include "processor/OrvatolvoAudioProcessor.h"
#include "ui/popups/GeneratingComponent.h"
#include "ui/screens/MainComponent.h"

#include <gtest/gtest.h>

using tolvo::standin::StandInConfig;
using tolvo::standin::StandInService;
using Endpoint = tolvo::standin::StandInService::Endpoint;
using namespace tolvo::test;

namespace
{
// Configuration for the local service: one account with credits and no packs. SetUp logs in with
// this account's username and password.
constexpr const char* serviceConfig = R"({
    "latestVersion": "1.6.0",
    "accounts": [ { "username": "ann", "email": "ann@orva.example", "password": "pw-Secret-1", "credits": 20 } ],
    "packs": []
})";

// Before each test this fixture does four things: it logs in, puts one generated session in the
// history, builds a processor with that session's bank selected, and builds a main screen sized
// 830 by 733 on top of it.
class ModifyPanel : public ::testing::Test
{
protected:
    // The steps run in a fixed order. The service must run and the application must use its
    // addresses before login. The session must exist before selectLatestBank, or the processor
    // would have no bank to select.
    void SetUp() override
    {
        StandInConfig config;
        juce::String error;
        ASSERT_TRUE (StandInConfig::parse (serviceConfig, juce::File(), config, error)) << error;
        service = std::make_unique<StandInService> (config, 11u);
        // start (0) must return more than zero, or every test stops here.
        ASSERT_GT (service->start (0), 0);
        TolvoApp::useServiceAddresses (service->getBaseUrl(), service->getLoginUrl());

        ASSERT_TRUE (app().login ("ann", "pw-Secret-1").success);
        // Waits until packsLoading drops, so that the generate step below does not overlap the
        // pack load that login starts.
        ASSERT_TRUE (runMessageLoopUntil ([] { return ! app().packsLoading; }));

        bool generated = false, finished = false;
        // Generating one session puts a single entry in the history. A modified bank then lands at
        // history entry 1, and the untouched one stays at entry 0.
        app().generateNewSession ("warm jazz", {}, [&] (bool ok) { generated = ok; finished = true; });
        ASSERT_TRUE (runMessageLoopUntil ([&] { return finished; }, 10000));
        ASSERT_TRUE (generated);

        processor = std::make_unique<OrvatolvoAudioProcessor>();
        processor->selectLatestBank();
        main = std::make_unique<MainComponent> (*processor);
        main->setSize (830, 733);
        // Pumps messages so the screen finishes building before any test inspects it.
        runMessageLoopFor (20);
        // Clearing the list here means getRequests in a test sees only the requests that test
        // made.
        service->clearRequests();
    }

    void TearDown() override
    {
        // Waits for any request still in flight, then tears down. The main screen holds a
        // reference to the processor, so it is destroyed first.
        runMessageLoopUntil ([] { return ! app().getApiClient().busy.load(); }, 5000);
        main.reset();
        processor.reset();
        service->stop();
    }

    static TolvoApp& app() { return TolvoApp::getInstance(); }

    ModifyChordsComponent& panel() { return main->modifyPanel; }

    // The click arrives through the message loop, so submit pumps 5 ms. Checks made right after
    // submit see what the click left behind, before any answer arrives.
    void submit (const juce::String& prompt)
    {
        panel().inputContainer.promptEditor.setText (prompt);
        panel().inputContainer.submitButton.triggerClick();
        runMessageLoopFor (5);
    }

    // True only for a component that is a direct, visible child of the main screen. The overlay
    // and the toast are both judged by this rule.
    bool onScreen (juce::Component& c) { return c.getParentComponent() == main.get() && c.isVisible(); }

    bool waitForEnd()
    {
        // A request counts as ended once the client is no longer busy and the overlay has left the
        // main screen. Returns false after 10 s.
        return runMessageLoopUntil ([this] { return ! app().getApiClient().busy.load() && ! onScreen (panel().overlay); }, 10000);
    }

    std::unique_ptr<StandInService> service;
    std::unique_ptr<OrvatolvoAudioProcessor> processor;
    std::unique_ptr<MainComponent> main;
};
} // namespace

//==============================================================================
TEST_F (ModifyPanel, SuccessShowsGeneratingPopupThenToastAndSelectsTheNewBank)
{
    // A 300 ms delay keeps the request running long enough to see the generating popup.
    StandInService::Fault slow;
    slow.delayMs = 300;
    service->setFault (Endpoint::modify, slow);

    submit ("make it brighter");

    // While the request runs: the generating popup over the whole main screen, no close button.
    ASSERT_TRUE (onScreen (panel().overlay));
    EXPECT_EQ (panel().overlay.getPopupType(), Popup::generating);
    EXPECT_EQ (panel().overlay.getBounds(), main->getLocalBounds());
    EXPECT_EQ (main->getChildren().getLast(), &panel().overlay);
    // The prompt field is emptied as soon as the request starts.
    EXPECT_EQ (panel().inputContainer.promptEditor.getText(), "");

    ASSERT_TRUE (waitForEnd());
    // The new bank becomes history entry 1, after the session generated in SetUp.
    ASSERT_TRUE (runMessageLoopUntil ([this] { return processor->getBankRef() == OrvatolvoAudioProcessor::makeHistoryRef (1); }));

    ASSERT_TRUE (onScreen (panel().toast));
    EXPECT_EQ (panel().toast.label.getText(), "Chords generated!");
    // The toast is centred across the 830-wide screen, (830 - 300) / 2 = 265, and sits 10 pixels
    // from the top.
    EXPECT_EQ (panel().toast.getBounds(), juce::Rectangle<int> (265, 10, 300, 40));
    EXPECT_TRUE (panel().toast.isTimerRunning());
    EXPECT_FALSE (panel().messageLabel.isVisible());
    EXPECT_EQ (main->bankNameLabel.getText(), "make it brighter");

    const auto requests = service->getRequests();
    // Exactly one request is expected, because SetUp cleared the list.
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_TRUE (requests[0].body.contains ("make it brighter"));

    // The toast leaves when its timer fires.
    panel().toast.timerCallback();
    EXPECT_EQ (panel().toast.getParentComponent(), nullptr);
}

TEST_F (ModifyPanel, FailureShowsTheRedMessageAndNoToast)
{
    StandInService::Fault broken;
    // A 500 status makes the request fail. The text checked below is what the panel shows for that
    // failure.
    broken.status = 500;
    service->setFault (Endpoint::modify, broken);

    submit ("make it brighter");
    ASSERT_TRUE (waitForEnd());

    EXPECT_TRUE (panel().messageLabel.isVisible());
    EXPECT_EQ (panel().messageLabel.getText(), "Unexpected server error");
    EXPECT_EQ (panel().messageLabel.findColour (juce::Label::textColourId), juce::Colour (0xFFFF6262));
    // getHasError is true for a failed request, unlike the empty-prompt message checked in a later
    // test.
    EXPECT_TRUE (panel().getHasError());
    EXPECT_EQ (panel().toast.getParentComponent(), nullptr);
    // A failed request leaves the selected bank at entry 0.
    EXPECT_EQ (processor->getBankRef(), OrvatolvoAudioProcessor::makeHistoryRef (0));

    // The message is centred on the panel's content area, 4 pixels above the title.
    const auto& label = panel().messageLabel;
    EXPECT_EQ (label.getY(), 6);
    EXPECT_NEAR (label.getBounds().getCentreX(), 390, 1);

    // The next request clears the line and brings the toast back.
    service->clearFaults();
    submit ("again");
    // This is checked straight after submit, before the answer: starting a new request hides the
    // message line at once.
    EXPECT_FALSE (panel().messageLabel.isVisible());
    ASSERT_TRUE (waitForEnd());
    EXPECT_TRUE (onScreen (panel().toast));
}

TEST_F (ModifyPanel, CancelShowsGenerationCanceledAtOnce)
{
    StandInService::Fault slow;
    // 800 ms leaves time to press cancel while the request is still running.
    slow.delayMs = 800;
    service->setFault (Endpoint::modify, slow);

    submit ("slowly");
    ASSERT_TRUE (onScreen (panel().overlay));
    // While the request runs, the overlay holds a GeneratingComponent; the test needs its
    // cancelButton.
    auto* generating = dynamic_cast<GeneratingComponent*> (panel().overlay.getPopup());
    ASSERT_NE (generating, nullptr);

    generating->cancelButton.triggerClick();
    runMessageLoopFor (5);

    // Cancel removes the popup and shows the toast at once, without waiting for the answer.
    EXPECT_FALSE (onScreen (panel().overlay));
    ASSERT_TRUE (onScreen (panel().toast));
    EXPECT_EQ (panel().toast.label.getText(), "Generation canceled.");

    // The late answer ends the request again: the toast shows once more, nothing is added.
    ASSERT_TRUE (runMessageLoopUntil ([] { return ! app().getApiClient().busy.load(); }, 5000));
    runMessageLoopFor (20);
    EXPECT_EQ (panel().toast.label.getText(), "Generation canceled.");
    // The history still holds only the SetUp session, so the late answer added no bank.
    EXPECT_EQ (app().getHistorySize(), 1u);
    EXPECT_EQ (processor->getBankRef(), OrvatolvoAudioProcessor::makeHistoryRef (0));
}

TEST_F (ModifyPanel, EmptyPromptAndMissingBankShowMessagesWithoutRequests)
{
    // An empty prompt is rejected before any request is sent, and getHasError stays false.
    submit ("");
    EXPECT_TRUE (panel().messageLabel.isVisible());
    EXPECT_EQ (panel().messageLabel.getText(), "No modify prompt was provided");
    EXPECT_FALSE (panel().getHasError());
    EXPECT_TRUE (service->getRequests().empty());

    // With no bank selected the application object says so.
    main.reset();
    // A fresh processor has no bank selected, because selectLatestBank is not called this time.
    processor = std::make_unique<OrvatolvoAudioProcessor>();
    main = std::make_unique<MainComponent> (*processor);
    main->setSize (830, 733);

    submit ("anything");
    EXPECT_TRUE (panel().messageLabel.isVisible());
    EXPECT_EQ (panel().messageLabel.getText(), "Please select a chord bank or start a new session");
    EXPECT_TRUE (service->getRequests().empty());
}

TEST_F (ModifyPanel, RequestEndingAfterTheScreenClosedReachesNothing)
{
    StandInService::Fault slow;
    slow.delayMs = 300;
    service->setFault (Endpoint::modify, slow);

    submit ("while closing");
    // The screen is destroyed while the 300 ms request is still running.
    main.reset();

    // The request still finishes and adds the second history entry.
    ASSERT_TRUE (runMessageLoopUntil ([] { return app().getHistorySize() == 2u && ! app().getApiClient().busy.load(); }, 10000));
    // An extra 50 ms gives any late callbacks time to run before the check.
    runMessageLoopFor (50);

    // The bank was added to the history, but the closed screen selected nothing.
    EXPECT_EQ (processor->getBankRef(), OrvatolvoAudioProcessor::makeHistoryRef (0));
}

TEST_F (ModifyPanel, ButtonsOpenHistoryAndExamplesOverTheMainScreen)
{
    // The history button opens the session-history popup in the panel's overlay. The examples
    // button then swaps in the chord-inspiration popup within the same overlay.
    panel().viewHistoryButton.triggerClick();
    runMessageLoopFor (5);
    ASSERT_TRUE (onScreen (panel().overlay));
    EXPECT_EQ (panel().overlay.getPopupType(), Popup::sessionHistory);

    panel().examplePromptsButton.triggerClick();
    runMessageLoopFor (5);
    EXPECT_EQ (panel().overlay.getPopupType(), Popup::chordInspiration);

    // Calling onClose directly hides the overlay.
    panel().overlay.onClose();
    EXPECT_FALSE (onScreen (panel().overlay));
}
