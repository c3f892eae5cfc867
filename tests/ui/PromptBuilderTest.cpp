// The new-session screen against the stand-in service over loopback: its layout,
// the model list from the configuration request and which model it selects, the
// prompt checks, Generate and Return, the Close button rule, and requests that
// end after the screen is gone; and the model selector's name-and-tag drawing.
#include "ui/screens/PromptBuilder.h"

#include "EditorTestSupport.h"
#include "core/UiTexts.h"
#include "processor/OrvatolvoAudioProcessor.h"

namespace tolvo::test
{
namespace
{
    /** A screen on its own, sized as the editor shows it, with a record of the routes posted. */
    struct ScreenUnderTest
    {
        // The fixture's routes listener is added only after the screen exists, and onClose posts
        // Route::mainScreen asynchronously. A test therefore has to run the message loop before a
        // route shows up in routes. The 830 by 733 bounds are the size that the layout test's
        // rectangles assume.
        ScreenUnderTest()
        {
            screen = std::make_unique<PromptBuilder> (processor);
            screen->onClose = [] { TolvoApp::getInstance().routeEvent.sendAsync (Route::mainScreen); };
            screen->setBounds (0, 0, 830, 733);
            routeToken = TolvoApp::getInstance().routeEvent.addListener ([this] (Route r) { routes.push_back (r); });
        }

        // Models arrive only through the asynchronous configuration request. This pumps the
        // message loop for at most 10000 ms until the selector holds at least one item, and
        // returns false if the list never fills in that time.
        bool waitForModels()
        {
            return runMessageLoopUntil ([this] { return screen->getModelSelector().getNumItems() > 0; }, 10000);
        }

        // Members are built in declaration order and destroyed in reverse. So the processor exists
        // before the screen that takes it, and it outlives the screen when the fixture goes.
        OrvatolvoAudioProcessor processor;
        std::unique_ptr<PromptBuilder> screen;
        std::vector<Route> routes;
        // Holds what addListener returned for as long as the fixture lives.
        std::shared_ptr<int> routeToken;
    };

    // Builds a ModelInfo with only the id, display name and tag set, so the cases below can list
    // models in one line each.
    ModelInfo model (const juce::String& id, const juce::String& name, const juce::String& tag)
    {
        ModelInfo info;
        info.id = id;
        info.displayName = name;
        info.tag = tag;
        return info;
    }
} // namespace

TEST (PromptBuilder, LaysOutEveryPartAtTheEditorSize)
{
    ServiceForEditor service;
    writeDataFile (service.service->issueToken ("ann"), {});
    ScreenUnderTest s;
    auto& screen = *s.screen;

    // Each rectangle is the expected place at the fixture's 830 by 733 size. On a failure, the
    // streamed ID and name tell which component moved.
    const std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> expected {
        { &screen.getVersionLabel(), { 135, 27, 100, 20 } },
        { &screen.getTitleLabel(), { 25, 118, 780, 20 } },
        { &screen.getPromptEditor(), { 30, 158, 770, 276 } },
        { &screen.getExampleLabel(), { 40, 384, 770, 50 } },
        { &screen.getErrorLabel(), { 335, 459, 150, 25 } },
        { &screen.getGenerateButton(), { 690, 459, 110, 35 } },
        { &screen.getModelSelector(), { 530, 459, 150, 35 } },
        { &screen.getFooter(), { 0, 703, 830, 30 } },
    };

    for (const auto& [component, bounds] : expected)
        EXPECT_EQ (component->getBounds(), bounds) << component->getComponentID() << " " << component->getName();

    const auto inspiration = screen.getExamplePromptsButton().getBounds();
    // withWidth (0) compares only position and height, because the width depends on font
    // measurement, which is checked on the next line.
    EXPECT_EQ (inspiration.withWidth (0), juce::Rectangle<int> (30, 459, 0, 25));
    // The button is as wide as its text measured at size 19, rounded up, plus 9. For example, a
    // width measured as 140.3 gives 141 + 9 = 150.
    EXPECT_EQ (inspiration.getWidth(), (int) std::ceil (juce::Font (19.0f).getStringWidthFloat ("Need inspiration?")) + 9);

    // The Close button's place is kept free right of the credits even when it is not shown.
    const auto bw = screen.getCloseButton().textWidth + 36;
    // The button is bw wide and ends 20 pixels left of 820. With a textWidth of 50, bw is 86, the
    // button starts at 714, and the credits must end 10 pixels earlier, at 704.
    EXPECT_EQ (screen.getCloseButton().getBounds(), juce::Rectangle<int> (820 - 20 - bw, 19, bw, 30));
    EXPECT_EQ (screen.getCredits().getRight(), 820 - 20 - bw - 10);
    EXPECT_EQ (screen.getVersionLabel().getText(), "V1.6.0");
    EXPECT_EQ (screen.getExampleLabel().getText(), juce::String (tolvo::texts::newSessionExample));

    // The example text lies over the prompt field, and the screen paints the editor's background.
    EXPECT_GT (screen.getIndexOfChildComponent (&screen.getExampleLabel()), screen.getIndexOfChildComponent (&screen.getPromptEditor()));
    const auto image = screen.createComponentSnapshot (screen.getLocalBounds());
    EXPECT_EQ (image.getPixelAt (300, 80), juce::Colour (0xff1a1a1a));
    EXPECT_EQ (image.getPixelAt (400, 720), juce::Colour (0xff000000)); // footer
}

TEST (PromptBuilder, FillsTheModelSelectorFromTheServiceAndSelectsItsDefault)
{
    ServiceForEditor service;
    writeDataFile (service.service->issueToken ("ann"), {});
    ScreenUnderTest s;
    auto& selector = s.screen->getModelSelector();

    // Before any reply arrives, the selector shows only its placeholder text.
    EXPECT_EQ (selector.getTextWhenNothingSelected(), "Select Model");
    ASSERT_TRUE (s.waitForModels());
    ASSERT_EQ (selector.getNumItems(), 3);
    // An item's text joins the display name and the tag with " || ", which splitNameAndTag takes
    // apart again when the item is drawn.
    EXPECT_EQ (selector.getItemText (0), "Model A || New");
    // Item ids are one-based positions, so the item at index 2 has id 3.
    EXPECT_EQ (selector.getItemId (2), 3);
    EXPECT_EQ (selector.getSelectedId(), 2);
    // Construction plus filling the list costs exactly one configuration request.
    EXPECT_EQ (requestsTo (*service.service, "/api/sessions/config").size(), 1u);
}

TEST (PromptBuilder, SelectsTheModelOfTheNewestBankOrElseTheDefaultOrElseTheFirst)
{
    // history is applied oldest first, so its last entry is the newest bank. expectedId is the
    // one-based selector id.
    struct Case
    {
        const char* what;
        std::vector<HistoryFixture> history;
        std::vector<ModelInfo> models;
        juce::String defaultModel;
        int expectedId;
    };

    const std::vector<ModelInfo> abc { model ("a", "A", "x"), model ("b", "B", "y"), model ("c", "C", "z") };
    // Tracing the cases: a newest bank on "c" selects id 3 even though the default is "b", and a
    // status code of 1 does not skip it. An empty model falls back to the default "b", giving 2.
    // An unknown model, or an unknown default with no history, gives the first item, 1. With two
    // items on id "b", the later one, 3, wins.
    const std::vector<Case> cases {
        { "newest bank's model", { { "old", "a" }, { "new", "c" } }, abc, "b", 3 },
        { "newest bank's model whatever its result code", { { "old", "a" }, { "new", "c", 1 } }, abc, "b", 3 },
        { "empty model of the newest bank: the default", { { "old", "c" }, { "new", "" } }, abc, "b", 2 },
        { "a model the list does not hold: the first", { { "new", "gone" } }, abc, "b", 1 },
        { "two items with the wanted id: the later", {}, { model ("a", "A", ""), model ("b", "B1", ""), model ("b", "B2", "") }, "b", 3 },
        { "no history, unknown default: the first", {}, abc, "zzz", 1 },
    };

    // One process reads its data file once, so each case sets the history through
    // the application object itself.
    ServiceForEditor service;
    // The real configuration reply must have arrived before the direct calls below, so that a late
    // network reply cannot overwrite a case's list.
    writeDataFile (service.service->issueToken ("ann"), {});
    ScreenUnderTest s;
    ASSERT_TRUE (s.waitForModels());
    auto& app = TolvoApp::getInstance();

    for (const auto& c : cases)
    {
        {
            // The lock is held only while the history is rebuilt, and the scope closes before
            // onConfigReceived reads it.
            const juce::ScopedLock sl (app.stateLock);
            app.chordBankHistory.clear();

            for (const auto& entry : c.history)
            {
                ChordBankResponse response;
                response.statusCode = entry.statusCode;
                // Each entry gets its own bank. Only the model and the status code differ between
                // entries.
                response.chords = std::make_shared<tolvo::ChordBank> ("Kept", "session-kept");
                response.chords->model = entry.model;
                app.chordBankHistory.push_back (response);
            }
        }

        ConfigResponse reply;
        reply.models = c.models;
        reply.defaultModel = c.defaultModel;
        // Calling the handler directly fills the selector synchronously, with no network.
        s.screen->onConfigReceived (reply);

        // The count equals this case's list, so each reply replaces the items rather than adding
        // to them.
        EXPECT_EQ (s.screen->getModelSelector().getNumItems(), (int) c.models.size()) << c.what;
        EXPECT_EQ (s.screen->getModelSelector().getSelectedId(), c.expectedId) << c.what;
    }

    // An empty model list changes nothing.
    s.screen->onConfigReceived (ConfigResponse {});
    // The last case left three items, and a reply with no models keeps them.
    EXPECT_EQ (s.screen->getModelSelector().getNumItems(), 1 + 2);
}

TEST (PromptBuilder, AnEmptyPromptShowsTheErrorAndStartsNothing)
{
    ServiceForEditor service;
    writeDataFile (service.service->issueToken ("ann"), {});
    ScreenUnderTest s;
    ASSERT_TRUE (s.waitForModels());

    // The wait afterwards gives any asynchronous route time to arrive, so an empty routes list
    // really means none was posted.
    s.screen->getGenerateButton().triggerClick();
    runMessageLoopFor (200);

    EXPECT_TRUE (s.screen->getErrorLabel().isVisible());
    EXPECT_EQ (s.screen->getErrorLabel().getText(), "No prompt was provided");
    EXPECT_TRUE (s.routes.empty());
    EXPECT_TRUE (requestsTo (*service.service, "/api/sessions").size() == 1u); // the configuration request only
}

TEST (PromptBuilder, GenerateAndReturnLeaveTheScreenSendThePromptWithTheModelAndSelectTheNewBank)
{
    ServiceForEditor service;
    writeDataFile (service.service->issueToken ("ann"), {});
    ScreenUnderTest s;
    ASSERT_TRUE (s.waitForModels());
    auto& screen = *s.screen;

    // A first try without a prompt shows the error; the next accepted prompt hides it.
    screen.generateChords();
    ASSERT_TRUE (screen.getErrorLabel().isVisible());

    // The synchronous notification makes the screen see the third model as selected before
    // Generate is pressed.
    screen.getModelSelector().setSelectedId (3, juce::sendNotificationSync);
    screen.getPromptEditor().setText ("   ", true); // white space is a prompt too
    screen.getGenerateButton().triggerClick();
    // The count includes the configuration request, so 2 means one new session has been requested.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return requestsTo (*service.service, "/api/sessions").size() == 2; }, 15000));
    // More loop time lets the posted route and the session reply be handled before the checks.
    runMessageLoopFor (300);

    EXPECT_FALSE (screen.getErrorLabel().isVisible());
    EXPECT_EQ (s.routes, std::vector<Route> { Route::mainScreen });
    // The field is emptied once a prompt has been accepted.
    EXPECT_TRUE (screen.getPromptEditor().getText().isEmpty());
    auto sessions = requestsTo (*service.service, "/api/sessions");
    ASSERT_EQ (sessions.size(), 2u);
    const auto body = juce::JSON::parse (sessions[1].body);
    // The prompt is sent exactly as typed, with its white space kept.
    EXPECT_EQ (body["message"].toString(), "   ");
    EXPECT_EQ (body["model"].toString(), "model-c");

    // Return in the prompt field does the same as the button.
    screen.getPromptEditor().setText ("jazz chords in D minor", true);
    screen.getPromptEditor().grabKeyboardFocus();
    screen.getPromptEditor().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // A current bank on the processor shows that the reply to the Return request has been applied.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return s.processor.getCurrentBank() != nullptr; }, 15000));
    EXPECT_EQ (s.routes.size(), 2u);
    EXPECT_TRUE (screen.getPromptEditor().getText().isEmpty());
    sessions = requestsTo (*service.service, "/api/sessions");
    ASSERT_EQ (sessions.size(), 3u);
    EXPECT_EQ (juce::JSON::parse (sessions[2].body)["message"].toString(), "jazz chords in D minor");
}

TEST (PromptBuilder, WithoutAConfigurationReplyTheFirstAvailableOrNoModelIsSent)
{
    ServiceForEditor service;
    // A 503 on every configuration request leaves the screen without any reply to build its list
    // from.
    service.service->setFault (tolvo::standin::StandInService::Endpoint::config, { .status = 503 });
    writeDataFile (service.service->issueToken ("ann"), {});
    ScreenUnderTest s;
    ASSERT_TRUE (service.service->waitForRequests (1, 5000));
    // Loop time for the failed reply to be handled, after which the selector must still be empty.
    runMessageLoopFor (200);
    EXPECT_EQ (s.screen->getModelSelector().getNumItems(), 0);

    s.screen->getPromptEditor().setText ("anything", true);
    s.screen->generateChords();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return requestsTo (*service.service, "/api/sessions").size() == 2; }, 10000));
    // With an empty selector, the session body carries no model field at all.
    EXPECT_FALSE (juce::JSON::parse (requestsTo (*service.service, "/api/sessions")[1].body).hasProperty ("model"));
}

TEST (PromptBuilder, TheCloseButtonIsOfferedOnlyWhenTheHistoryHeldABankAtConstruction)
{
    ServiceForEditor service;
    writeDataFile (service.service->issueToken ("ann"), {});
    ScreenUnderTest s;
    // No parent means the button was never added, because the history was empty when the screen
    // was built.
    EXPECT_EQ (s.screen->getCloseButton().getParentComponent(), nullptr);

    // Banks generated later do not bring it.
    s.screen->getPromptEditor().setText ("jazz", true);
    s.screen->generateChords();
    // The screen's own request adds one bank to the application history.
    ASSERT_TRUE (runMessageLoopUntil ([] { return TolvoApp::getInstance().getHistorySize() == 1; }, 15000));
    EXPECT_EQ (s.screen->getCloseButton().getParentComponent(), nullptr);

    // A screen built now has it, and it leaves through onClose.
    PromptBuilder second (s.processor);
    int closes = 0;
    second.onClose = [&closes] { ++closes; };
    // Built after that bank exists, this screen adds the Close button as its own child.
    EXPECT_EQ (second.getCloseButton().getParentComponent(), &second);
    EXPECT_EQ (second.getCloseButton().getComponentID(), "closeButton");
    second.getCloseButton().triggerClick();
    // Loop time in case the click's handling is posted rather than run at once.
    runMessageLoopFor (50);
    EXPECT_EQ (closes, 1);
}

TEST (PromptBuilder, NeedInspirationShowsTheExamplePromptsOverTheWholeScreen)
{
    ServiceForEditor service;
    writeDataFile (service.service->issueToken ("ann"), {});
    ScreenUnderTest s;

    s.screen->getExamplePromptsButton().triggerClick();
    runMessageLoopFor (50);

    auto& overlay = s.screen->getOverlay();
    // The overlay is a child of the screen and covers its whole area.
    ASSERT_EQ (overlay.getParentComponent(), s.screen.get());
    EXPECT_EQ (overlay.getBounds(), s.screen->getLocalBounds());
    EXPECT_EQ (overlay.getPopupType(), Popup::newChordInspiration);
    // As the last child, the overlay is drawn above every other part of the screen.
    EXPECT_EQ (s.screen->getIndexOfChildComponent (&overlay), s.screen->getNumChildComponents() - 1);

    ASSERT_NE (overlay.onClose, nullptr);
    // Calling the overlay's onClose removes it from the screen.
    overlay.onClose();
    EXPECT_EQ (overlay.getParentComponent(), nullptr);
}

TEST (PromptBuilder, RepliesThatArriveAfterTheScreenIsGoneReachNothing)
{
    ServiceForEditor service;
    // Both 400 ms delays make the replies arrive only after the block below has destroyed the
    // screen and the fixture's processor.
    service.service->setFault (tolvo::standin::StandInService::Endpoint::config, { .delayMs = 400 });
    service.service->setFault (tolvo::standin::StandInService::Endpoint::newSession, { .delayMs = 400 });
    writeDataFile (service.service->issueToken ("ann"), {});

    {
        ScreenUnderTest s;
        s.screen->getPromptEditor().setText ("jazz", true);
        s.screen->generateChords();
        // The screen goes first, while its requests are still pending; the rest of the fixture
        // goes at the end of the block.
        s.screen.reset();
    }

    // Both replies come back to a destroyed screen and a destroyed processor.
    ASSERT_TRUE (runMessageLoopUntil ([] { return TolvoApp::getInstance().getHistorySize() == 1; }, 15000));
    runMessageLoopFor (300);
    // Two requests: one for the configuration and one for the session, with none repeated.
    EXPECT_EQ (requestsTo (*service.service, "/api/sessions").size(), 2u);
}

TEST (PromptBuilder, BuiltSignedOutItAsksOnceMoreWhenShownAfterASignInAndALateReplyReachesNothing)
{
    using Endpoint = tolvo::standin::StandInService::Endpoint;
    ServiceForEditor service;
    // No data file is written, so the screen is built signed out and its first configuration
    // request is refused.
    ScreenUnderTest s;
    const auto configRequests = [&service] { return requestsTo (*service.service, "/api/sessions/config").size(); };

    // Signed out the service refuses the configuration; showing the screen again asks nothing more.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return configRequests() == 1; }, 10000));
    // A parent window lets the screen be shown and hidden the way the editor would show it.
    juce::Component window;
    window.setSize (830, 733);
    window.addAndMakeVisible (*s.screen);
    runMessageLoopFor (300);
    EXPECT_EQ (configRequests(), 1u);
    EXPECT_EQ (s.screen->getModelSelector().getNumItems(), 0);
    window.removeChildComponent (s.screen.get());

    ASSERT_TRUE (TolvoApp::getInstance().login ("ann", ServiceForEditor::password).success);
    // The 500 ms delay keeps the next configuration request running while the screen is shown
    // again.
    service.service->setFault (Endpoint::config, { .delayMs = 500 });

    // Shown after the sign-in it asks again, once, also while that request is still running.
    window.addAndMakeVisible (*s.screen);
    window.removeChildComponent (s.screen.get());
    s.screen->setVisible (false);
    window.addAndMakeVisible (*s.screen);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return configRequests() == 2; }, 10000));
    runMessageLoopFor (100);
    EXPECT_EQ (configRequests(), 2u);

    // Its late reply comes back to a destroyed screen.
    s.screen.reset();
    // This waits well past the 500 ms delay, so the late reply has certainly arrived, and no
    // further request follows it.
    runMessageLoopFor (1000);
    EXPECT_EQ (configRequests(), 2u);
}

//==============================================================================
TEST (ModelSelectorLookAndFeel, DrawsTheTagApartOnlyWhenItClearsTheName)
{
    // Counts the pixels of exactly the given colour in columns fromX up to, but not including,
    // toX, over every row.
    const auto countPixels = [] (const juce::Image& image, juce::Colour colour, int fromX, int toX) {
        int n = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = fromX; x < toX; ++x)
                if (image.getPixelAt (x, y) == colour)
                    ++n;

        return n;
    };

    // Each draw starts from a fresh 200 by 30 image filled with one grey, with the font set on the
    // Graphics as well as passed to the call.
    const auto draw = [] (const juce::String& name, const juce::String& tag, bool highlighted) {
        juce::Image image (juce::Image::RGB, 200, 30, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff3f3f3f));
        const juce::Font font (19.0f);
        g.setFont (font);
        ModelSelectorLookAndFeel::drawNameAndTag (g, { 0, 0, 200, 30 }, name, tag, font, 10, highlighted);
        return image;
    };

    const auto fits = draw ("Model", "New", false);
    // The name is drawn white at the left and the tag grey at the right.
    EXPECT_GT (countPixels (fits, juce::Colours::white, 0, 100), 10);
    EXPECT_GT (countPixels (fits, juce::Colour (0xff808080), 150, 200), 5);

    // The tag ends 6 pixels before the right edge.
    EXPECT_EQ (countPixels (fits, juce::Colour (0xff808080), 194, 200), 0);

    const auto highlighted = draw ("Model", "New", true);
    // When highlighted, the name turns black and no white pixel is left anywhere.
    EXPECT_GT (countPixels (highlighted, juce::Colours::black, 0, 100), 10);
    EXPECT_EQ (countPixels (highlighted, juce::Colours::white, 0, 200), 0);

    // A tag that would come within 10 pixels of the name is left out, not shortened.
    const auto crowded = draw ("A very long model name", "Tag", false);
    const auto nameOnly = draw ("A very long model name", {}, false);
    // Counts the pixels that differ between the drawing with the crowded tag and the one with the
    // name alone. Zero means the tag drew nothing.
    int differences = 0;

    for (int y = 0; y < crowded.getHeight(); ++y)
        for (int x = 0; x < crowded.getWidth(); ++x)
            differences += crowded.getPixelAt (x, y) != nameOnly.getPixelAt (x, y) ? 1 : 0;

    EXPECT_EQ (differences, 0);

    // A name-less item shows its tag as the name.
    const auto tagOnly = draw ({}, "New", false);
    // With no name, the tag is drawn white from the left, as a name would be.
    EXPECT_GT (countPixels (tagOnly, juce::Colours::white, 0, 60), 5);

    // The split happens at the first " || " only, so any later separator stays inside the tag.
    EXPECT_EQ (ModelSelectorLookAndFeel::splitNameAndTag ("A || B || C"), std::make_pair (juce::String ("A"), juce::String ("B || C")));
    // Text with no separator becomes the whole name and an empty tag.
    EXPECT_EQ (ModelSelectorLookAndFeel::splitNameAndTag ("Plain"), std::make_pair (juce::String ("Plain"), juce::String()));
}
} // namespace tolvo::test
