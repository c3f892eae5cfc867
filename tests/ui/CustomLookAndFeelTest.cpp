// The look-and-feel: its colour table, the styles chosen by component ids,
// names and properties, and a few pixels per drawing rule.
#include "UiTestSupport.h"

#include "ui/widgets/TolvoDrawableButton.h"
#include "ui/widgets/TolvoTextButton.h"

using namespace uitest;

namespace
{
const juce::Colour accent (0xFFF9CC04);
const juce::Colour lilac (0xFFA9C1FF);
const juce::Colour grey (0xFF9F9F9F);
const juce::Colour panel (0xFF3F3F3F);
const juce::Colour ink (0xFF1A1A1A);
const juce::Colour tile (0xFF4B4B4B);

class CustomLookAndFeelTest : public UiTest
{
protected:
    /** A text button of the style, on an ink host, rendered. */
    juce::Image renderTextButton (TolvoTextButton& button, const juce::String& id, const juce::String& name = {},
                                  bool enabled = true)
    {
        button.setComponentID (id);
        button.setName (name);
        button.setLookAndFeel (lookAndFeel);
        button.setTextAndMeasure ("Login");
        button.setEnabled (enabled);
        Host host (button, { 10, 10, 200, 50 }, 220, 70);
        auto image = snapshot (host);
        host.removeChildComponent (&button);
        button.setLookAndFeel (nullptr);
        return image;
    }

    juce::Image renderDrawableButton (TolvoDrawableButton& button, const juce::String& id,
                                      const juce::NamedValueSet& properties, const juce::String& text = "Chords")
    {
        button.setComponentID (id);
        for (const auto& p : properties)
            button.getProperties().set (p.name, p.value);
        button.setLookAndFeel (lookAndFeel);
        button.setTextAndMeasure (text);
        Host host (button, { 10, 10, 200, 40 }, 220, 60);
        auto image = snapshot (host);
        host.removeChildComponent (&button);
        button.setLookAndFeel (nullptr);
        return image;
    }
};
} // namespace

//==============================================================================
TEST_F (CustomLookAndFeelTest, PaletteAndColourTable)
{
    auto& lf = *lookAndFeel;
    EXPECT_EQ (&lf, &CustomLookAndFeel::getInstance());
    EXPECT_EQ (lf.ink, ink);
    EXPECT_EQ (lf.panel, panel);
    EXPECT_EQ (lf.grey, grey);
    EXPECT_EQ (lf.accent, accent);
    EXPECT_EQ (lf.lilac, lilac);

    const struct
    {
        int id;
        juce::uint32 argb;
    } table[] = {
        { juce::Slider::thumbColourId, 0xFFFF0000 },
        { juce::Slider::rotarySliderFillColourId, 0xFFF9CC04 },
        { juce::Slider::trackColourId, 0xFF4B4B4B },
        { juce::TextEditor::backgroundColourId, 0xFF000000 },
        { juce::TextEditor::textColourId, 0xFFFFFFFF },
        { juce::TextEditor::highlightColourId, 0x800000FF },
        { juce::TextEditor::outlineColourId, 0xFF555555 },
        { juce::TextEditor::focusedOutlineColourId, 0xFF555555 },
        { juce::TextEditor::shadowColourId, 0xFF808080 },
        { juce::TextButton::buttonColourId, 0xFFF9CC04 },
        { juce::TextButton::textColourOnId, 0xFF000000 },
        { juce::TextButton::textColourOffId, 0xFF000000 },
        { juce::ComboBox::backgroundColourId, 0xFF3F3F3F },
        { juce::ComboBox::textColourId, 0xFFFFFFFF },
        { juce::ComboBox::outlineColourId, 0xFF9F9F9F },
        { juce::ComboBox::arrowColourId, 0xFFFFFFFF },
        { juce::PopupMenu::backgroundColourId, 0xFF3F3F3F },
        { juce::PopupMenu::textColourId, 0xFFFFFFFF },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xFFA9C1FF },
        { juce::PopupMenu::highlightedTextColourId, 0xFF000000 },
    };

    for (const auto& row : table)
        EXPECT_EQ (lf.findColour (row.id), juce::Colour (row.argb)) << "colour id 0x" << std::hex << row.id;

    EXPECT_EQ (lf.getPopupMenuFont().getHeight(), 19.0f);
    juce::TextButton b;
    EXPECT_EQ (lf.getTextButtonFont (b, 30).getHeight(), 20.0f);

    for (size_t i = 0; i < lf.icons.size(); ++i)
        EXPECT_NE (lf.icons[i], nullptr) << "icon " << i << " did not parse";
}

TEST_F (CustomLookAndFeelTest, StyleLookupsFollowIdsAndProperties)
{
    using Kind = CustomLookAndFeel::TextButtonKind;
    EXPECT_EQ (CustomLookAndFeel::getTextButtonKind ("viewHistoryButton"), Kind::underlinedButton);
    EXPECT_EQ (CustomLookAndFeel::getTextButtonKind ("startSession"), Kind::startSession);
    EXPECT_EQ (CustomLookAndFeel::getTextButtonKind ("LoginButton"), Kind::roundedFilled); // case matters
    EXPECT_EQ (CustomLookAndFeel::getTextButtonRadius ("loginButton"), 25.0f);
    EXPECT_EQ (CustomLookAndFeel::getTextButtonRadius ("dismissButton"), 20.0f);
    EXPECT_EQ (CustomLookAndFeel::getTextButtonRadius ("no-such-id"), 16.0f);
    EXPECT_EQ (CustomLookAndFeel::getTextButtonRadius (""), 16.0f);

    using DKind = CustomLookAndFeel::DrawableButtonKind;
    using Icon = CustomLookAndFeel::Icon;
    const struct
    {
        const char* id;
        juce::var active, buttonKind, iconName;
        DKind kind;
        std::optional<Icon> icon;
    } cases[] = {
        { "settingsButton", {}, "text", {}, DKind::noBorder, Icon::settings },
        { "settingsButton", {}, {}, "refresh", DKind::noBorder, Icon::refresh },
        { "closeButton", {}, "text", {}, DKind::noBorder, std::nullopt },
        { "closeButton", {}, "text", "refresh", DKind::noBorder, Icon::refresh },
        { "closeButton", {}, {}, {}, DKind::noBorder, Icon::closeWhite },
        { "backButton", {}, {}, {}, DKind::backButton, Icon::back },
        { "closeButtonToast", {}, {}, {}, DKind::noBorder, Icon::closeBlack },
        { "favoriteButton", {}, {}, {}, DKind::filled, Icon::favouriteWhite },
        { "favoriteButton", true, {}, {}, DKind::filled, Icon::favouriteBlack },
        { "favoriteButton", "maybe", {}, {}, DKind::filled, Icon::favouriteWhite }, // not a true value
        { "chordLibraryButton", {}, {}, {}, DKind::outlined, Icon::chordLibrary },
        { "generatedChordsButton", false, {}, {}, DKind::filledBlack, Icon::generatedChordsLilac },
        { "generatedChordsButton", true, {}, {}, DKind::filledBlue, Icon::generatedChordsBlack },
        { "unknownButton", true, "TEXT", "Refresh", DKind::outlined, std::nullopt },
        { "", {}, {}, {}, DKind::outlined, std::nullopt },
    };

    for (const auto& c : cases)
    {
        juce::Component button;
        button.setComponentID (c.id);
        if (! c.active.isVoid())
            button.getProperties().set ("active", c.active);
        if (! c.buttonKind.isVoid())
            button.getProperties().set ("button-kind", c.buttonKind);
        if (! c.iconName.isVoid())
            button.getProperties().set ("icon-name", c.iconName);

        const auto style = CustomLookAndFeel::getDrawableButtonStyle (button);
        EXPECT_EQ (style.kind, c.kind) << c.id;
        EXPECT_EQ (style.icon, c.icon) << c.id;
    }
}

//==============================================================================
TEST_F (CustomLookAndFeelTest, TextButtonsFillTheirShapeAndTextColours)
{
    {
        // An unknown id: a radius-16 accent tile with black text.
        TolvoTextButton button;
        const auto image = renderTextButton (button, "no-such-id");
        expectPixel (image, 10 + 100, 10 + 4, accent, "accent fill");
        expectPixel (image, 10 + 1, 10 + 1, ink, "rounded corner shows the background");
        EXPECT_TRUE (areaContains (image, { 60, 15, 100, 40 }, juce::Colours::black, 40)) << "black text";
    }
    {
        // The login button: radius 25, black text.
        TolvoTextButton button;
        const auto image = renderTextButton (button, "loginButton");
        expectPixel (image, 10 + 4, 10 + 25, accent, "left end of the pill");
        expectPixel (image, 10 + 4, 10 + 5, ink, "radius-25 corner");
    }
    {
        // A disabled button keeps its background and shows its text at half opacity.
        TolvoTextButton button;
        const auto image = renderTextButton (button, "no-such-id", {}, false);
        expectPixel (image, 10 + 100, 10 + 4, accent, "background kept when disabled");
        const auto darkest = extremePixel (image, { 60, 15, 100, 40 }, false);
        const auto halfBlackOnAccent = accent.interpolatedWith (juce::Colours::black, 128.0f / 255.0f);
        EXPECT_TRUE (isNear (darkest, halfBlackOnAccent, 20)) << "darkest text pixel " << describe (darkest);
    }
    {
        // dismissButton: a radius-20 tile in 0xFF4B4B4B with white text.
        TolvoTextButton button;
        const auto image = renderTextButton (button, "dismissButton");
        expectPixel (image, 10 + 100, 10 + 4, tile, "dismiss tile");
        EXPECT_TRUE (areaContains (image, { 60, 15, 100, 40 }, juce::Colours::white, 30)) << "white text";
    }
    {
        // buyNowButton (by name): ink tile, accent text; purchasedButton: grey outline, grey text.
        TolvoTextButton buy, purchased;
        const auto buyImage = renderTextButton (buy, {}, "buyNowButton");
        expectPixel (buyImage, 10 + 100, 10 + 4, ink, "buy-now tile");
        EXPECT_TRUE (areaContains (buyImage, { 60, 15, 100, 40 }, accent, 30)) << "accent text";
        const auto purchasedImage = renderTextButton (purchased, {}, "purchasedButton");
        expectPixel (purchasedImage, 10 + 100, 10, grey, "purchased outline", 40);
        expectPixel (purchasedImage, 10 + 100, 10 + 4, ink, "purchased has no fill");
    }
}

TEST_F (CustomLookAndFeelTest, UnderlinedButtonsAreGreyWithALine)
{
    TolvoTextButton button;
    const auto image = renderTextButton (button, "viewHistoryButton");
    EXPECT_EQ (button.findColour (juce::TextButton::textColourOnId), grey);
    expectPixel (image, 10 + 100, 10 + 49, grey, "underline in the bottom row");
    expectPixel (image, 10 + 1, 10 + 49, ink, "underline starts 3 px in");
    expectPixel (image, 10 + 100, 10 + 2, ink, "no fill");
    EXPECT_TRUE (areaContains (image, { 60, 15, 100, 30 }, grey, 30)) << "grey text";
}

//==============================================================================
TEST_F (CustomLookAndFeelTest, DrawableButtonTilesFollowTheActiveProperty)
{
    {
        TolvoDrawableButton button;
        const auto image = renderDrawableButton (button, "generatedChordsButton", {});
        expectPixel (image, 10 + 100, 10 + 3, juce::Colours::black, "inactive tab is black");
        expectPixel (image, 10 + 100, 10, grey, "grey outline", 60);
        EXPECT_TRUE (areaContains (image, { 10, 10, 200, 40 }, lilac, 20)) << "lilac icon and text";
    }
    {
        TolvoDrawableButton button;
        juce::NamedValueSet props;
        props.set ("active", true);
        const auto image = renderDrawableButton (button, "generatedChordsButton", props);
        expectPixel (image, 10 + 100, 10 + 3, lilac, "active tab is lilac");
    }
    {
        TolvoDrawableButton button;
        juce::NamedValueSet props;
        props.set ("active", true);
        const auto image = renderDrawableButton (button, "favoriteButton", props, "");
        expectPixel (image, 10 + 3, 10 + 20, accent, "active favourite tile");
    }
    {
        // An unknown id draws the default (accent outline), never nothing.
        TolvoDrawableButton button;
        const auto image = renderDrawableButton (button, "whatever", {});
        expectPixel (image, 10 + 100, 10, accent, "accent outline", 60);
        expectPixel (image, 10 + 100, 10 + 3, ink, "no fill");
        EXPECT_TRUE (areaContains (image, { 15, 10, 80, 40 }, accent, 30)) << "accent text";
    }
}

//==============================================================================
TEST_F (CustomLookAndFeelTest, TextEditorsByComponentId)
{
    const struct
    {
        const char* id;
        juce::Colour inside;
    } cases[] = {
        { "emailEditor", panel },
        { "passwordEditor", panel },
        { "userPrompt", juce::Colours::black },
        { "somethingElse", ink }, // no background: the host shows through
    };

    for (const auto& c : cases)
    {
        juce::TextEditor editor;
        editor.setComponentID (c.id);
        editor.setLookAndFeel (lookAndFeel);
        Host host (editor, { 10, 10, 200, 40 }, 220, 60);
        const auto image = snapshot (host);
        expectPixel (image, 10 + 100, 10 + 20, c.inside, std::string ("inside ") + c.id);
        if (juce::String (c.id).endsWith ("Editor"))
            expectPixel (image, 10 + 100, 10, juce::Colour (0xFF808080), "field outline", 50);
        host.removeChildComponent (&editor);
        editor.setLookAndFeel (nullptr);
    }
}

TEST_F (CustomLookAndFeelTest, GroupsFillOnlyWhenAskedAndNeverDrawTheirTitle)
{
    for (const auto* type : { "filledGroup", "transparentGroup", "" })
    {
        juce::GroupComponent group ("g", "TITLE TEXT");
        group.setLookAndFeel (lookAndFeel);
        if (*type != 0)
            group.getProperties().set ("groupType", type);

        struct Backdrop : juce::Component
        {
            void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::red); }
        } backdrop;
        backdrop.setSize (100, 60);
        backdrop.addAndMakeVisible (group);
        group.setBounds (0, 0, 100, 60);

        const auto image = snapshot (backdrop);
        const auto filled = juce::String (type) == "filledGroup";
        expectPixel (image, 50, 30, filled ? ink : juce::Colours::red, std::string ("inside group ") + type);
        expectPixel (image, 50, 0, tile, "outline", 60);
        EXPECT_FALSE (areaContains (image, { 10, 1, 80, 12 }, juce::Colours::white, 80)) << "title drawn";
        backdrop.removeChildComponent (&group);
        group.setLookAndFeel (nullptr);
    }
}
