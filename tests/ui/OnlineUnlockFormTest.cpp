// The sign-in form: its fixed layout and centring, texts, links, error text
// and the colours the style gives its fields and login button.
#include "UiTestSupport.h"

#include "ui/WebPages.h"
#include "ui/screens/OnlineUnlockForm.h"

using namespace uitest;

namespace
{
// Uses UiTest's setup unchanged.
class OnlineUnlockFormTest : public UiTest
{
};

// Paints the backdrop the form sits on, so pixel checks can tell the form's rounded corner apart
// from what lies behind it.
struct EditorArea : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xFF1A1A1A)); }
};
} // namespace

TEST_F (OnlineUnlockFormTest, ChildrenKeepTheirBoundsWhateverTheFormIsGiven)
{
    EditorArea editor;
    editor.setSize (830, 733);
    OnlineUnlockForm form;
    editor.addAndMakeVisible (form);

    // Each row pairs the bounds that were set with the bounds the form ends up with. The form
    // keeps its 525 by 671 size and centres itself in the given size, rounding halves up: (830 -
    // 525) / 2 = 152.5 gives 153, and (733 - 671) / 2 = 31. For 100 by 50, -212.5 gives -212 and
    // -310.5 gives -310. The given position is dropped, so the 810 by 713 row lands at 143, 21.
    const struct
    {
        juce::Rectangle<int> given, expected;
    } placements[] = {
        { { 0, 0, 830, 733 }, { 153, 31, 525, 671 } },
        { { 10, 10, 810, 713 }, { 143, 21, 525, 671 } }, // the centre comes from the size alone
        { { 0, 0, 525, 671 }, { 0, 0, 525, 671 } },
        { { 0, 0, 100, 50 }, { -212, -310, 525, 671 } },
    };

    for (const auto& p : placements)
    {
        form.setBounds (p.given);
        EXPECT_EQ (form.getBounds(), p.expected) << "given " << p.given.toString();

        // Child bounds are relative to the form, so they must be identical in every row, wherever
        // the form ends up.
        expectBounds ({
            { "greetingImageView", &form.greetingImageView, { 133, 151, 22, 22 } },
            { "versionLabel", &form.versionLabel, { 430, 75, 50, 19 } },
            { "poweredByLabel", &form.poweredByLabel, { 352, 94, 85, 25 } },
            { "makerLink", &form.makerLink, { 437, 92, 38, 28 } },
            { "helloLabel", &form.helloLabel, { 45, 155, 435, 20 } },
            { "taglineLabel", &form.taglineLabel, { 45, 195, 435, 50 } },
            { "emailLabel", &form.emailLabel, { 45, 275, 435, 20 } },
            { "passwordLabel", &form.passwordLabel, { 45, 355, 435, 20 } },
            { "emailEditor", &form.emailEditor, { 50, 300, 425, 35 } },
            { "passwordEditor", &form.passwordEditor, { 50, 380, 425, 35 } },
            { "errorLabel", &form.errorLabel, { 159, 420, 250, 30 } },
            { "forgotPasswordLink", &form.forgotPasswordLink, { 25, 441, 170, 30 } },
            { "loginButton", &form.loginButton, { 50, 507, 425, 50 } },
            { "createAccountLink", &form.createAccountLink, { 162, 582, 200, 30 } },
        });
    }

    // logo is a pointer the form sets itself; the checks below need it to be non-null.
    ASSERT_NE (form.logo, nullptr);
    // The drawable's bounds under its transform show where the logo is drawn. Its centre must be
    // within half a pixel of 50 + 144.5 / 2 = 122.25 and 76.05 + 47.9 / 2 = 100, and its size no
    // larger than 144.6 by 48.
    const auto logoBounds = form.logo->getDrawableBounds().transformedBy (form.logo->getTransform());
    EXPECT_NEAR (logoBounds.getCentreX(), 50.0f + 144.5f / 2.0f, 0.5f);
    EXPECT_NEAR (logoBounds.getCentreY(), 76.05f + 47.9f / 2.0f, 0.5f);
    EXPECT_LE (logoBounds.getWidth(), 144.6f);
    EXPECT_LE (logoBounds.getHeight(), 48.0f);
}

TEST_F (OnlineUnlockFormTest, TextsFontsLinksAndStacking)
{
    OnlineUnlockForm form;

    // A colour of 0 in this table means the label's colour is not checked.
    const struct
    {
        const juce::Label* label;
        const char* text;
        float height;
        juce::uint32 colour;
    } labels[] = {
        { &form.versionLabel, "V1.6.0", 19.0f, 0xFF9F9F9F },
        { &form.poweredByLabel, "Powered by ", 20.0f, 0xFF9F9F9F },
        { &form.helloLabel, "Hi, hello", 28.0f, 0xFFA9C1FF },
        { &form.taglineLabel, "Tolvo your next big idea with AI. \nLog in to get started.", 26.0f, 0xFFFFFFFF },
        { &form.emailLabel, "Email/Username", 19.0f, 0 },
        { &form.passwordLabel, "Password", 19.0f, 0 },
    };

    for (const auto& l : labels)
    {
        // The expected text is built with fromUTF8, so it compares as the same kind of string the
        // label holds.
        EXPECT_EQ (l.label->getText(), juce::String::fromUTF8 (l.text));
        EXPECT_EQ (l.label->getFont().getHeight(), l.height) << l.text;
        if (l.colour != 0)
        {
            EXPECT_EQ (l.label->findColour (juce::Label::textColourId), juce::Colour (l.colour)) << l.text;
        }
    }

    EXPECT_EQ (form.errorLabel.findColour (juce::Label::textColourId), juce::Colour (0xFFFF6262));
    EXPECT_EQ (form.loginButton.getName(), "Login");
    EXPECT_EQ (form.loginButton.getButtonText(), "Login");
    EXPECT_EQ (form.loginButton.getComponentID(), "loginButton");
    EXPECT_EQ (form.emailEditor.getComponentID(), "emailEditor");
    EXPECT_EQ (form.passwordEditor.getComponentID(), "passwordEditor");
    // The password editor masks input with this character. The e-mail editor's 0 means it shows
    // what is typed.
    EXPECT_EQ (form.passwordEditor.getPasswordCharacter(), (juce::juce_wchar) 0x2022);
    EXPECT_EQ (form.emailEditor.getPasswordCharacter(), 0);
    EXPECT_FALSE (form.emailEditor.isMultiLine());

    // Each row gives a link's text, the page it opens and its colour. The pages come from
    // tolvo::web, the same source the form is checked against.
    const struct
    {
        const juce::HyperlinkButton* link;
        const char* text;
        juce::URL page;
        juce::uint32 colour;
    } links[] = {
        { &form.makerLink, "Orva", tolvo::web::home(), 0xFF9F9F9F },
        { &form.forgotPasswordLink, "Forgot password", tolvo::web::passwordReset(), 0xFFF9CC04 },
        { &form.createAccountLink, "or Create Account", tolvo::web::createAccount(), 0xFFF9CC04 },
    };

    for (const auto& l : links)
    {
        EXPECT_EQ (l.link->getButtonText(), l.text);
        // toString (true) includes the URL's parameters in the comparison.
        EXPECT_EQ (l.link->getURL().toString (true), l.page.toString (true)) << l.text;
        // isOpenable must accept every link the form shows.
        EXPECT_TRUE (tolvo::web::isOpenable (l.link->getURL())) << l.text;
        EXPECT_EQ (l.link->findColour (juce::HyperlinkButton::textColourId), juce::Colour (l.colour)) << l.text;
    }

    // The error text lies above the forgot-password link, and starts hidden.
    EXPECT_GT (form.getIndexOfChildComponent (&form.errorLabel), form.getIndexOfChildComponent (&form.forgotPasswordLink));
    EXPECT_FALSE (form.errorLabel.isVisible());
    EXPECT_TRUE (form.loginButton.isVisible());
}

TEST_F (OnlineUnlockFormTest, ShowErrorShowsAndHidesTheFailureText)
{
    OnlineUnlockForm form;
    // A non-empty text shows the label with that text.
    form.showError ("Invalid username or password");
    EXPECT_TRUE (form.errorLabel.isVisible());
    EXPECT_EQ (form.errorLabel.getText(), "Invalid username or password");

    // An empty text only hides the label.
    form.showError ({});
    EXPECT_FALSE (form.errorLabel.isVisible());
    EXPECT_EQ (form.errorLabel.getText(), "Invalid username or password"); // the old text stays

    // A new message replaces the kept text and shows the label again.
    form.showError ("Service unavailable");
    EXPECT_TRUE (form.errorLabel.isVisible());
    EXPECT_EQ (form.errorLabel.getText(), "Service unavailable");
}

TEST_F (OnlineUnlockFormTest, TypedTextAndBullets)
{
    OnlineUnlockForm form;
    form.emailEditor.setText ("musician@orva.example");
    // getText returns the typed text unchanged; only the drawing differs.
    form.passwordEditor.setText ("s3cret");
    EXPECT_EQ (form.emailEditor.getText(), "musician@orva.example");
    EXPECT_EQ (form.passwordEditor.getText(), "s3cret");

    // The password field draws bullets, never the typed characters.
    form.setSize (525, 671);
    const auto image = snapshot (form);
    // The field is inset by 8 pixels on each side, keeping the search inside it and away from its
    // outline. Some white within tolerance 40 shows that the field drew characters.
    const auto field = form.passwordEditor.getBounds().reduced (8, 8);
    EXPECT_TRUE (areaContains (image, field, juce::Colours::white, 40)) << "bullets are drawn";
}

TEST_F (OnlineUnlockFormTest, ColoursOfTheFormFieldsAndLoginButton)
{
    EditorArea editor;
    editor.setSize (830, 733);
    OnlineUnlockForm form;
    editor.addAndMakeVisible (form);
    // Filling the 830 by 733 editor places the form at 153, 31, as in the first test.
    form.setBounds (editor.getLocalBounds());
    const auto image = snapshot (editor);
    // Converts a point in form coordinates to snapshot coordinates.
    const auto at = [&form] (int x, int y) { return juce::Point<int> (form.getX() + x, form.getY() + y); };

    const struct
    {
        juce::Point<int> p;
        juce::uint32 colour;
        const char* what;
    } points[] = {
        { at (262, 10), 0xFF000000, "black form" },
        { at (1, 1), 0xFF1A1A1A, "editor background around the radius-20 corner" },
        { at (262, 0), 0xFF555555, "form outline" },
        { at (60, 317), 0xFF3F3F3F, "e-mail field panel" },
        { at (60, 397), 0xFF3F3F3F, "password field panel" },
        { at (262, 300), 0xFF808080, "e-mail field outline" },
        { at (100, 510), 0xFFF9CC04, "accent login button" },
        { at (51, 508), 0xFF000000, "radius-25 corner of the login button" },
    };

    for (const auto& pt : points)
        expectPixel (image, pt.p.x, pt.p.y, juce::Colour (pt.colour), pt.what, 45);

    // reduced (100, 10) keeps the search in the middle of the button, where its text is drawn.
    EXPECT_TRUE (areaContains (image, form.loginButton.getBounds().translated (form.getX(), form.getY()).reduced (100, 10),
                               juce::Colours::black, 30))
        << "black login text";
    // The greeting's whole bounds are searched for its text colour.
    EXPECT_TRUE (areaContains (image, form.helloLabel.getBounds().translated (form.getX(), form.getY()),
                               juce::Colour (0xFFA9C1FF), 30))
        << "lilac greeting";
}
