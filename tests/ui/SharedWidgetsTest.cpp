// The shared widgets: measured text widths, the click dispatcher, the credit
// display, the footer and the start-session strip.
#include "UiTestSupport.h"

#include "core/TolvoApp.h"
#include "ui/WebPages.h"
#include "ui/widgets/ButtonHandler.h"
#include "ui/widgets/CreditsComponent.h"
#include "ui/widgets/FooterComponent.h"
#include "ui/widgets/StartSessionComponent.h"
#include "ui/widgets/TolvoDrawableButton.h"
#include "ui/widgets/TolvoLabel.h"
#include "ui/widgets/TolvoTextButton.h"

#include <climits>
#include <cmath>

using namespace uitest;

namespace
{
// Widget textWidth values are compared against this whole-pixel width, with the fractional string
// width rounded up, so a width of 118.2 becomes 119.
int ceilWidth (const juce::Font& font, const juce::String& text)
{
    return (int) std::ceil (font.getStringWidthFloat (text));
}

// The balance is written under the app's stateLock, and the lock is released at the end of the
// inner scope before creditsEvent sends the new value to every subscribed CreditsComponent.
void setBalance (int32_t balance)
{
    auto& app = TolvoApp::getInstance();
    {
        const juce::ScopedLock sl (app.stateLock);
        app.credits = balance;
    }
    app.creditsEvent.send (balance);
}

// The empty fixture only inherits UiTest::SetUp, which creates the shared look-and-feel before any
// widget is built.
class SharedWidgetsTest : public UiTest
{
};
} // namespace

//==============================================================================
TEST_F (SharedWidgetsTest, MeasuringWidgetsStartAtZeroAndMeasureInTheirOwnFonts)
{
    // Each widget starts with textWidth 0 and keeps it until setTextAndMeasure runs.
    TolvoLabel label;
    TolvoTextButton textButton;
    TolvoDrawableButton drawableButton;
    EXPECT_EQ (label.textWidth, 0);
    EXPECT_EQ (textButton.textWidth, 0);
    EXPECT_EQ (drawableButton.textWidth, 0);
    EXPECT_EQ (drawableButton.getStyle(), juce::DrawableButton::ImageFitted);
    EXPECT_TRUE (label.getName().isEmpty() && textButton.getName().isEmpty() && drawableButton.getName().isEmpty());

    // One text measured by all three widgets, so that any difference between their widths comes
    // only from their fonts.
    const juce::String text = "Start new session";

    // The label measures in its current font, whatever that is.
    label.setFont (juce::Font (31.0f));
    // setTextAndMeasure returns the width it measured and also stores it in textWidth.
    EXPECT_EQ (label.setTextAndMeasure (text), ceilWidth (juce::Font (31.0f), text));
    EXPECT_EQ (label.textWidth, ceilWidth (juce::Font (31.0f), text));
    EXPECT_EQ (label.getText(), text);

    // The text button always measures in a plain height-19 font.
    textButton.setTextAndMeasure (text);
    EXPECT_EQ (textButton.textWidth, ceilWidth (juce::Font (19.0f), text));
    EXPECT_EQ (textButton.getButtonText(), text);

    // The drawable button measures in the font a fresh label carries.
    drawableButton.setTextAndMeasure (text);
    // A default-constructed juce::Label supplies the expected font here.
    EXPECT_EQ (drawableButton.textWidth, ceilWidth (juce::Label().getFont(), text));
    EXPECT_EQ (drawableButton.getButtonText(), text);

    EXPECT_GT (textButton.textWidth, drawableButton.textWidth); // 19 px against JUCE's 15 px label font
    // An empty text measures 0, both as the return value and in textWidth.
    EXPECT_EQ (label.setTextAndMeasure (""), 0);
}

TEST_F (SharedWidgetsTest, SetTextAndMeasureDoesNotNotifyLabelListeners)
{
    // Counts labelTextChanged callbacks, so any notification that setTextAndMeasure sends is
    // caught.
    struct Counter : juce::Label::Listener
    {
        void labelTextChanged (juce::Label*) override { ++changes; }
        int changes = 0;
    } counter;

    TolvoLabel label;
    label.addListener (&counter);
    label.setTextAndMeasure ("250 Credits");
    // Pumping the queue first means an asynchronous change notification would also have been
    // counted before the check.
    pumpMessages (20);
    EXPECT_EQ (counter.changes, 0);
    label.removeListener (&counter);
}

TEST_F (SharedWidgetsTest, ButtonHandlerServesSeveralButtonsAndTellsThemApart)
{
    juce::TextButton first ("first"), second ("second");
    juce::StringArray clicked;
    // One handler receives the clicked button's pointer, so a single callback tells the buttons
    // apart by name.
    ButtonHandler handler ([&clicked] (juce::Button* b) { clicked.add (b->getName()); });
    first.addListener (&handler);
    second.addListener (&handler);

    first.triggerClick();
    second.triggerClick();
    first.triggerClick();
    // triggerClick posts its click, so the queue must be pumped; the three clicks arrive in the
    // order they were triggered.
    pumpMessages (50);

    EXPECT_EQ (clicked, juce::StringArray ({ "first", "second", "first" }));
    first.removeListener (&handler);
    second.removeListener (&handler);
}

//==============================================================================
TEST_F (SharedWidgetsTest, CreditsTextCoversTheWholeInt32Range)
{
    // The cases include both int32 extremes and either side of 100000: 100000 still prints as a
    // number, while 100001 and above print as "Unlimited".
    const struct
    {
        int32_t balance;
        const char* text;
    } cases[] = {
        { 0, "0 Credits" },
        { 250, "250 Credits" },
        { 100000, "100000 Credits" },
        { 100001, "Unlimited Credits" },
        { INT32_MAX, "Unlimited Credits" },
        { -5, "-5 Credits" },
        { INT32_MIN, "-2147483648 Credits" },
    };

    // On a failure, the balance of the failing case is printed.
    for (const auto& c : cases)
        EXPECT_EQ (CreditsComponent::creditsText (c.balance), juce::String (c.text)) << c.balance;
}

TEST_F (SharedWidgetsTest, CreditsFollowTheBalanceAndStayCentred)
{
    // The balance is set before construction, so the label shows 250 with no event sent
    // afterwards.
    setBalance (250);
    CreditsComponent credits;
    credits.setSize (200, 32);

    const auto lh = (int) credits.creditsLabel.getFont().getHeight();
    EXPECT_EQ (lh, 19);
    EXPECT_EQ (credits.creditsLabel.getText(), "250 Credits");
    auto tw = credits.creditsLabel.textWidth;
    EXPECT_EQ (tw, ceilWidth (juce::Font (19.0f), "250 Credits"));
    // The label is 10 px wider than its text and centred in 200x32; with tw = 80, x = (200 - 90) /
    // 2 = 55 and y = (32 - 19) / 2 = 6 after integer division.
    expectBounds ({ { "creditsLabel", &credits.creditsLabel, { (200 - tw - 10) / 2, (32 - lh) / 2, tw + 10, lh } } });

    // A longer number widens the label about the same centre; the component keeps its size.
    setBalance (INT32_MIN);
    EXPECT_EQ (credits.creditsLabel.getText(), "-2147483648 Credits");
    tw = credits.creditsLabel.textWidth;
    EXPECT_EQ (tw, ceilWidth (juce::Font (19.0f), "-2147483648 Credits"));
    expectBounds ({ { "creditsLabel", &credits.creditsLabel, { (200 - tw - 10) / 2, (32 - lh) / 2, tw + 10, lh } },
                    { "credits", &credits, { 0, 0, 200, 32 } } });

    EXPECT_EQ (credits.creditsLabel.findColour (juce::Label::textColourId), juce::Colour (0xFFF9CC04));
    EXPECT_EQ (&credits.creditsLabel.getLookAndFeel(), &CustomLookAndFeel::getInstance());
}

TEST_F (SharedWidgetsTest, CreditsUnsubscribesWhenDestroyed)
{
    auto& app = TolvoApp::getInstance();
    // Other listeners may already be registered, so the check compares against this starting count
    // instead of zero.
    const auto before = app.creditsEvent.getNumListeners();
    {
        CreditsComponent credits;
        EXPECT_EQ (app.creditsEvent.getNumListeners(), before + 1);
    }
    EXPECT_EQ (app.creditsEvent.getNumListeners(), before);
    // The send after destruction must reach no dangling listener.
    setBalance (42); // reaches no destroyed component
}

TEST_F (SharedWidgetsTest, CreditsDrawAnAccentOutline)
{
    setBalance (250);
    CreditsComponent credits;
    // The credits box sits at (10, 10), 160x32, on a 180x52 ink background.
    Host host (credits, { 10, 10, 160, 32 }, 180, 52);
    const auto image = snapshot (host);
    // x = 90 is the horizontal middle of the box, and rows 10 and 41 are its top and bottom rows;
    // the tolerance of 40 absorbs antialiasing of the outline.
    expectPixel (image, 10 + 80, 10, juce::Colour (0xFFF9CC04), "top edge of the outline", 40);
    expectPixel (image, 10 + 80, 10 + 31, juce::Colour (0xFFF9CC04), "bottom edge of the outline", 40);
    // A pixel 3 px inside the box's corner still shows the ink background, which shows the
    // outline's corners are rounded.
    expectPixel (image, 10 + 3, 10 + 3, juce::Colour (0xFF1A1A1A), "outside the rounded corner");
    EXPECT_TRUE (areaContains (image, credits.creditsLabel.getBounds().translated (10, 10), juce::Colour (0xFFF9CC04)))
        << "the balance is written in accent";
}

//==============================================================================
TEST_F (SharedWidgetsTest, FooterCentresItsTwoPartsAndLinksHome)
{
    FooterComponent footer;
    footer.setSize (830, 30);

    const auto font = footer.poweredByLabel.getFont();
    EXPECT_EQ (font.getHeight(), 19.0f);
    const auto d = ceilWidth (font, "Powered by ");
    const auto c = ceilWidth (font, "Orva");
    // The caption and the link are centred as one block; with d = 90 and c = 40, x0 = (830 - 130)
    // / 2 = 350.
    const auto x0 = (830 - d - c) / 2;
    // The link starts 7 px before the caption ends and is 9 px wider than its text, at y = 3 with
    // height 24, inside the 30 px footer.
    expectBounds ({ { "poweredByLabel", &footer.poweredByLabel, { x0, 0, d, 30 } },
                    { "makerLink", &footer.makerLink, { x0 + d - 7, 3, c + 9, 24 } } });

    EXPECT_EQ (footer.poweredByLabel.getText(), "Powered by ");
    EXPECT_EQ (footer.poweredByLabel.getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (footer.makerLink.getButtonText(), "Orva");
    // Both URLs are compared as strings with their parameters included.
    EXPECT_EQ (footer.makerLink.getURL().toString (true), tolvo::web::home().toString (true));
    EXPECT_TRUE (tolvo::web::isOpenable (footer.makerLink.getURL()));

    const auto image = snapshot (footer);
    expectPixel (image, 2, 2, juce::Colours::black, "footer background");
    EXPECT_TRUE (areaContains (image, footer.poweredByLabel.getBounds(), juce::Colours::white)) << "white caption";
    EXPECT_TRUE (areaContains (image, footer.makerLink.getBounds(), juce::Colours::white)) << "white link";
}

TEST_F (SharedWidgetsTest, WebPagesAreHttpAddressesOnTheConfiguredSite)
{
    // Links hold their page; a click hands it to the default browser only when it
    // is an http(s) address, which every page of the configured site is.
    for (const auto& page : { tolvo::web::home(), tolvo::web::passwordReset(), tolvo::web::createAccount() })
    {
        // Each page has to pass isOpenable and share its domain with base().
        EXPECT_TRUE (tolvo::web::isOpenable (page)) << page.toString (true);
        EXPECT_EQ (page.getDomain(), tolvo::web::base().getDomain());
    }

    // Non-http schemes are refused both by isOpenable and by open, which returns false.
    EXPECT_FALSE (tolvo::web::isOpenable (juce::URL ("file:///etc/passwd")));
    EXPECT_FALSE (tolvo::web::isOpenable (juce::URL ("javascript:alert(1)")));
    EXPECT_FALSE (tolvo::web::open (juce::URL ("file:///etc/passwd")));
}

//==============================================================================
TEST_F (SharedWidgetsTest, StartSessionLaysOutFromTheMeasuredButton)
{
    const struct
    {
        // The 10-pixel-wide case is narrower than the button itself.
        int w, h;
    } sizes[] = { { 830, 40 }, { 600, 30 }, { 10, 100 } };

    for (const auto& size : sizes)
    {
        StartSessionComponent strip;
        strip.setSize (size.w, size.h);
        // The button is 45 px wider than its measured text.
        const auto bw = strip.startButton.textWidth + 45;
        EXPECT_EQ (strip.startButton.textWidth, ceilWidth (juce::Font (19.0f), "Start new session"));
        // The prompt is inset 10 px on each side, clamped to width 0, and capped at 40 px high;
        // the button is 17 px from the right edge. At 600x30 the prompt is (10, 0, 580, 30); at
        // 10x100 the button's x is negative.
        expectBounds ({ { "promptLabel", &strip.promptLabel, { 10, 0, juce::jmax (0, size.w - 20), juce::jmin (size.h, 40) } },
                        { "startButton", &strip.startButton, { size.w - bw - 17, 5, bw, 30 } } });
    }
}

TEST_F (SharedWidgetsTest, StartSessionPostsTheNewSessionRoute)
{
    std::vector<Route> routes;
    // Every posted route is recorded, and the returned token is held for the whole test.
    auto token = TolvoApp::getInstance().routeEvent.addListener ([&routes] (Route r) { routes.push_back (r); });

    StartSessionComponent strip;
    strip.setSize (830, 40);
    EXPECT_EQ (strip.startButton.getComponentID(), "startSession");
    EXPECT_EQ (strip.startButton.getButtonText(), "Start new session");
    EXPECT_EQ (strip.promptLabel.getText(), "Have a different idea? Start a new session instead.");
    EXPECT_EQ (strip.startButton.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    strip.startButton.triggerClick();
    EXPECT_TRUE (routes.empty()); // the route arrives through the message queue
    pumpMessages (50);
    ASSERT_EQ (routes.size(), 1u);
    // Exactly one route is delivered, and it is newSession.
    EXPECT_EQ (routes[0], Route::newSession);
}

TEST_F (SharedWidgetsTest, StartSessionIsLilacWithABlackButton)
{
    StartSessionComponent strip;
    strip.setSize (830, 40);
    const auto image = snapshot (strip);
    const auto button = strip.startButton.getBounds();
    // (3, 38) is near the strip's bottom-left corner, clear of both children.
    expectPixel (image, 3, 38, juce::Colour (0xFFA9C1FF), "lilac strip");
    expectPixel (image, button.getX() + 8, button.getCentreY(), juce::Colours::black, "black button");
    // Shrinking the button's bounds by 16 x 4 keeps the search near the text, away from the
    // button's edges.
    EXPECT_TRUE (areaContains (image, button.reduced (16, 4), juce::Colours::white)) << "white button text";
    // The prompt area is cut at the button's left edge, so the black button itself cannot satisfy
    // the search for black text.
    EXPECT_TRUE (areaContains (image, strip.promptLabel.getBounds().withRight (button.getX()), juce::Colours::black, 60))
        << "black prompt text";
}
