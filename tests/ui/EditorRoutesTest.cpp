// The editor and its routes against the stand-in service over loopback: the
// first route from the data file, blocking sign-in with its failure text and
// its two route posts, sign-out (which also forgets the client's token), route
// changes reaching every open editor, and editors opened and closed again and
// again, at every route, while the audio thread runs.
#include "ui/OrvatolvoAudioProcessorEditor.h"

#include "EditorTestSupport.h"
#include "processor/OrvatolvoAudioProcessor.h"

#include <thread>

namespace tolvo::test
{
namespace
{
    // Returns null when createEditor builds an editor of another type, because the dynamic_cast
    // then fails; the first test checks for this with ASSERT_NE before using the editor.
    std::unique_ptr<OrvatolvoAudioProcessorEditor> openEditor (OrvatolvoAudioProcessor& processor)
    {
        return std::unique_ptr<OrvatolvoAudioProcessorEditor> (dynamic_cast<OrvatolvoAudioProcessorEditor*> (processor.createEditor()));
    }

    // Route changes arrive as posted messages, so this pumps the message loop until the editor
    // reports the route, giving up after 10000 ms and returning false, which callers wrap in
    // ASSERT_TRUE.
    bool waitForRoute (OrvatolvoAudioProcessorEditor& editor, Route route)
    {
        return runMessageLoopUntil ([&] { return editor.getRoute() == route; }, 10000);
    }
} // namespace

// The data file has an empty token but one history entry, and the editor still opens on the login
// form, so without a token the history does not choose the route.
TEST (EditorRoutes, OpensOnTheLoginFormWithoutAToken)
{
    ServiceForEditor service;
    writeDataFile ({}, { { "kept", "" } });
    OrvatolvoAudioProcessor processor;
    const auto editor = openEditor (processor);
    ASSERT_NE (editor, nullptr);

    EXPECT_EQ (editor->getWidth(), 830);
    EXPECT_EQ (editor->getHeight(), 733);
    EXPECT_EQ (editor->getRoute(), Route::loginForm);
    EXPECT_EQ (editor->getShownScreen(), &editor->getLoginForm());
    EXPECT_EQ (editor->getNumChildComponents(), 1);
    // The form is centred in the 830 by 733 editor: the spare 305 pixels of width split as 153 on
    // the left and 152 on the right, and the spare 62 pixels of height as 31 above and below.
    EXPECT_EQ (editor->getLoginForm().getBounds(), juce::Rectangle<int> (153, 31, 525, 671));

    // Both sampled pixels lie outside the form, which spans x 153 to 677 and y 31 to 701, so they
    // show the editor's own background fill.
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_EQ (image.getPixelAt (5, 5), juce::Colour (0xff1a1a1a));
    EXPECT_EQ (image.getPixelAt (800, 700), juce::Colour (0xff1a1a1a));
}

// With a token issued by the service and an empty history, the route is newSession; once a history
// entry exists, a new editor on the same processor opens on mainScreen.
TEST (EditorRoutes, OpensOnTheNewSessionScreenOrTheMainScreenWhenSignedIn)
{
    ServiceForEditor service;
    writeDataFile (service.service->issueToken ("ann"), {});
    OrvatolvoAudioProcessor processor;

    {
        const auto editor = openEditor (processor);
        EXPECT_EQ (editor->getRoute(), Route::newSession);
        EXPECT_EQ (editor->getShownScreen(), &editor->getPromptBuilder());
        EXPECT_EQ (editor->getPromptBuilder().getBounds(), editor->getLocalBounds());
        EXPECT_EQ (editor->getNumChildComponents(), 1);
    }

    // The entry is pushed straight into the shared history between the two editors, so the second
    // editor's route depends on the history at the moment it opens.
    ChordBankResponse entry;
    entry.chords = std::make_shared<tolvo::ChordBank> ("Kept", "session-kept");
    TolvoApp::getInstance().chordBankHistory.push_back (entry);

    {
        const auto editor = openEditor (processor);
        EXPECT_EQ (editor->getRoute(), Route::mainScreen);
        EXPECT_EQ (editor->getShownScreen(), &editor->getMainScreen());
        EXPECT_EQ (editor->getMainScreen().getBounds(), editor->getLocalBounds());
        EXPECT_EQ (editor->getNumChildComponents(), 1);
    }
}

TEST (EditorRoutes, AFailedSignInShowsTheServiceTextAndKeepsTheFields)
{
    ServiceForEditor service;
    OrvatolvoAudioProcessor processor;
    const auto editor = openEditor (processor);
    auto& form = editor->getLoginForm();

    form.emailEditor.setText ("ann");
    form.passwordEditor.setText ("wrong");
    form.loginButton.triggerClick();
    // Gives the refused sign-in's failure text time to be delivered before the label is checked.
    runMessageLoopFor (300);

    EXPECT_TRUE (form.errorLabel.isVisible());
    EXPECT_EQ (form.errorLabel.getText(), "Incorrect username or password");
    EXPECT_EQ (form.emailEditor.getText(), "ann");
    EXPECT_EQ (form.passwordEditor.getText(), "wrong");
    EXPECT_EQ (editor->getRoute(), Route::loginForm);
    EXPECT_FALSE (editor->isLoggedIn());
}

// Pressing return in the password field signs in just as the button does.
TEST (EditorRoutes, SignInWithReturnLeadsEveryEditorThroughTheMainScreenToTheNewSessionScreen)
{
    ServiceForEditor service;
    OrvatolvoAudioProcessor processor, otherProcessor;
    const auto editor = openEditor (processor);
    const auto other = openEditor (otherProcessor);

    std::vector<Route> seen;
    const auto token = TolvoApp::getInstance().routeEvent.addListener ([&seen] (Route r) { seen.push_back (r); });

    auto& form = editor->getLoginForm();
    form.emailEditor.setText ("ann");
    form.passwordEditor.setText (ServiceForEditor::password);
    form.passwordEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return editor->isLoggedIn(); }, 10000));

    EXPECT_TRUE (editor->isLoggedIn());
    // Only the editor that signed in reports isLoggedIn right away; the other editor follows only
    // through the broadcast routes.
    EXPECT_FALSE (other->isLoggedIn());
    // A successful sign-in empties both fields and hides the error label.
    EXPECT_TRUE (form.emailEditor.getText().isEmpty());
    EXPECT_TRUE (form.passwordEditor.getText().isEmpty());
    EXPECT_FALSE (form.errorLabel.isVisible());

    ASSERT_TRUE (waitForRoute (*editor, Route::newSession));
    ASSERT_TRUE (waitForRoute (*other, Route::newSession));
    // With an empty history, sign-in posts two routes in order: mainScreen first, then newSession.
    EXPECT_EQ (seen, (std::vector<Route> { Route::mainScreen, Route::newSession }));
    EXPECT_EQ (editor->getShownScreen(), &editor->getPromptBuilder());
    EXPECT_EQ (other->getShownScreen(), &other->getPromptBuilder());
}

TEST (EditorRoutes, AFirstSignInFillsTheModelSelectorAndTheNewSessionCarriesTheDefaultModel)
{
    // The service answers the configuration only with a valid token, so the
    // new-session screen's request, made while the editor opens signed out, is refused.
    ServiceForEditor service;
    OrvatolvoAudioProcessor processor;
    const auto editor = openEditor (processor);
    ASSERT_EQ (editor->getRoute(), Route::loginForm);
    // Waits for the first configuration request, the one sent while signed out, and then allows
    // 300 ms for its refusal to be handled, so the selector is still empty.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return requestsTo (*service.service, "/api/sessions/config").size() == 1; }, 10000));
    runMessageLoopFor (300);
    auto& screen = editor->getPromptBuilder();
    ASSERT_EQ (screen.getModelSelector().getNumItems(), 0);

    auto& form = editor->getLoginForm();
    form.emailEditor.setText ("ann");
    form.passwordEditor.setText (ServiceForEditor::password);
    form.loginButton.triggerClick();
    ASSERT_TRUE (waitForRoute (*editor, Route::newSession));

    // The screen asks once more, now with the token, and selects the service's default.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return screen.getModelSelector().getNumItems() == 3; }, 10000));
    runMessageLoopFor (100);
    // Id 2 is model-b, the second of the three models configured, and the shown text joins the
    // model's name and label with " || ".
    EXPECT_EQ (screen.getModelSelector().getSelectedId(), 2);
    EXPECT_EQ (screen.getModelSelector().getText(), "Model B || Fast");
    const auto configRequests = requestsTo (*service.service, "/api/sessions/config");
    ASSERT_EQ (configRequests.size(), 2u);
    EXPECT_EQ (configRequests[1].header ("Authorization"), "Bearer " + TolvoApp::getInstance().apiToken);

    // Showing the screen again asks nothing more once it holds the models.
    TolvoApp::getInstance().routeEvent.sendAsync (Route::mainScreen);
    ASSERT_TRUE (waitForRoute (*editor, Route::mainScreen));
    TolvoApp::getInstance().routeEvent.sendAsync (Route::newSession);
    ASSERT_TRUE (waitForRoute (*editor, Route::newSession));
    runMessageLoopFor (300);
    EXPECT_EQ (requestsTo (*service.service, "/api/sessions/config").size(), 2u);

    // The new session goes out with that model and the history keeps it.
    screen.getPromptEditor().setText ("warm jazz chords", true);
    screen.getGenerateButton().triggerClick();
    // The session post and its reply take longer than a route post, hence the 15000 ms limit.
    ASSERT_TRUE (runMessageLoopUntil ([] { return TolvoApp::getInstance().getHistorySize() == 1; }, 15000));

    std::vector<tolvo::standin::StandInService::ReceivedRequest> sessions;
    // The prefix "/api/sessions" also matches the configuration requests, so only POSTs are kept.
    for (const auto& request : requestsTo (*service.service, "/api/sessions"))
        if (request.method == "POST")
            sessions.push_back (request);

    ASSERT_EQ (sessions.size(), 1u);
    EXPECT_EQ (juce::JSON::parse (sessions[0].body)["model"].toString(), "model-b");
    const auto newest = TolvoApp::getInstance().getHistoryEntry (0);
    ASSERT_TRUE (newest.has_value() && newest->chords != nullptr);
    EXPECT_EQ (newest->chords->model, "model-b");
}

TEST (EditorRoutes, SignInWithAHistoryEndsOnTheMainScreen)
{
    ServiceForEditor service;
    writeDataFile ({}, { { "kept", "" } });
    OrvatolvoAudioProcessor processor;
    const auto editor = openEditor (processor);

    std::vector<Route> seen;
    const auto token = TolvoApp::getInstance().routeEvent.addListener ([&seen] (Route r) { seen.push_back (r); });

    editor->getLoginForm().emailEditor.setText ("ann");
    editor->getLoginForm().passwordEditor.setText (ServiceForEditor::password);
    // Calls the handler directly instead of clicking, so the sign-in runs synchronously within
    // this call.
    editor->onLoginClicked();

    // Sign-in blocks; the route changes only when the post is delivered.
    EXPECT_TRUE (editor->isLoggedIn());
    EXPECT_EQ (editor->getRoute(), Route::loginForm);
    ASSERT_TRUE (waitForRoute (*editor, Route::mainScreen));
    runMessageLoopFor (200);
    // With a history present, sign-in posts only mainScreen and no newSession after it.
    EXPECT_EQ (seen, std::vector<Route> { Route::mainScreen });
}

TEST (EditorRoutes, SignOutSendsEveryEditorToTheLoginFormAndForgetsTheToken)
{
    ServiceForEditor service;
    writeDataFile (service.service->issueToken ("ann"), { { "kept", "" } });
    OrvatolvoAudioProcessor processor, otherProcessor;
    const auto editor = openEditor (processor);
    const auto other = openEditor (otherProcessor);
    // A token and a history together open the editor on mainScreen.
    ASSERT_EQ (editor->getRoute(), Route::mainScreen);

    ASSERT_NE (editor->getMainScreen().onLogout, nullptr);
    editor->getMainScreen().onLogout();
    ASSERT_TRUE (waitForRoute (*editor, Route::loginForm));
    ASSERT_TRUE (waitForRoute (*other, Route::loginForm));
    EXPECT_EQ (other->getShownScreen(), &other->getLoginForm());
    EXPECT_FALSE (editor->isLoggedIn());

    auto& app = TolvoApp::getInstance();
    EXPECT_FALSE (app.isLoggedIn());
    // Sign-out also blanks the token stored in the data file, not just the one in memory.
    EXPECT_TRUE (juce::JSON::parse (userDataFolder().getChildFile ("orva-tolvo/data.json"))["apiToken"].toString().isEmpty());

    // The client no longer sends the old token either.
    runMessageLoopFor (500); // lets the screens' own configuration requests arrive first
    // The count is taken after the screens' own requests, so the next request to arrive is the one
    // sent below.
    const auto before = service.service->getRequests().size();
    app.getApiClient().fetchConfig ([] (ConfigResponse) {});
    ASSERT_TRUE (service.service->waitForRequests (before + 1, 5000));
    // After trimming, only the scheme is left in the header, which shows the client sends an empty
    // token.
    EXPECT_EQ (service.service->getRequests().back().header ("Authorization").trim(), "Bearer");
}

TEST (EditorRoutes, AnUnknownRouteKeepsTheShownScreen)
{
    ServiceForEditor service;
    OrvatolvoAudioProcessor processor;
    const auto editor = openEditor (processor);

    // 7 is not one of the routes used in these tests; the editor keeps its current screen and
    // leaves it attached.
    TolvoApp::getInstance().routeEvent.sendAsync (static_cast<Route> (7));
    runMessageLoopFor (100);
    EXPECT_EQ (editor->getShownScreen(), &editor->getLoginForm());
    EXPECT_EQ (editor->getLoginForm().getParentComponent(), editor.get());

    // Closing and newSession routes still work afterwards.
    TolvoApp::getInstance().routeEvent.sendAsync (Route::newSession);
    ASSERT_TRUE (waitForRoute (*editor, Route::newSession));
    // Switching routes detaches the previous screen from the editor, which is why each route shows
    // exactly one child component.
    EXPECT_EQ (editor->getLoginForm().getParentComponent(), nullptr);
}

TEST (EditorRoutes, OpensAndClosesAgainAndAgainAtEveryRouteWhileAudioRuns)
{
    ServiceForEditor service;
    writeDataFile (service.service->issueToken ("ann"), {});
    OrvatolvoAudioProcessor processor;
    // Prepared before the audio thread starts, so processBlock never runs on an unprepared
    // processor.
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        int block = 0;

        while (! stop)
        {
            midi.clear();

            // Every eight blocks, a note-on is sent at block 0 and a note-off at block 4 of the
            // cycle; each block is 256 samples, about 5.3 ms at 48 kHz.
            if (block % 8 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            else if (block % 8 == 4)
                midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);

            processor.processBlock (buffer, midi);
            ++block;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    // Five rounds of three routes, so fifteen editors are created and destroyed while blocks are
    // being processed.
    for (int round = 0; round < 5; ++round)
    {
        for (const auto route : { Route::newSession, Route::mainScreen, Route::loginForm })
        {
            auto editor = openEditor (processor);
            TolvoApp::getInstance().routeEvent.sendAsync (route);
            ASSERT_TRUE (waitForRoute (*editor, route));
            // Forces a full paint of the screen that was just shown.
            editor->createComponentSnapshot (editor->getLocalBounds());

            // A route still on its way when the editor goes reaches nothing.
            TolvoApp::getInstance().routeEvent.sendAsync (Route::mainScreen);
            // Destroys the editor before the mainScreen post just sent can be delivered.
            editor.reset();
        }
    }

    // Lets the last undelivered route post be handled while no editor is open.
    runMessageLoopFor (50);
    stop = true;
    // Joined before releaseResources, so no block is processed after the processor has released
    // its resources.
    audio.join();
    processor.releaseResources();
}
} // namespace tolvo::test
