// The look-and-feel: its colour table, the styles chosen by component ids,
// names and properties, and a few pixels per drawing rule.
#include "UiTestSupport.h"

#include "ui/widgets/TolvoDrawableButton.h"
#include "ui/widgets/TolvoTextButton.h"

using namespace uitest;

namespace
{
// The six colours copy the look-and-feel's palette: the first test checks the instance's fields
// against five of them, and the render tests compare pixels against all six, so changing a palette
// entry means changing it here too.
const juce::Colour accent (0xFFF9CC04);
const juce::Colour lilac (0xFFA9C1FF);
const juce::Colour grey (0xFF9F9F9F);
const juce::Colour panel (0xFF3F3F3F);
const juce::Colour ink (0xFF1A1A1A);
// tile carries the same value as the trackColourId row below; the tests expect it for the dismiss
// tile, the group outline, the scroll bar thumb and the rotary knob.
const juce::Colour tile (0xFF4B4B4B);

// Each helper gives the button its id and properties, attaches the shared lookAndFeel from UiTest,
// renders it inside a Host, and detaches it again, so no test leaves a component pointing at the
// look-and-feel.
class CustomLookAndFeelTest : public UiTest
{
protected:
    /** A text button of the style, on an ink host, rendered. */
    juce::Image renderTextButton (TolvoTextButton& button, const juce::String& id, const juce::String& name = {},
                                  bool enabled = true)
    {
        // The text button style is chosen from the id and the name, so both are set before the
        // look-and-feel is attached and the text is measured with it.
        button.setComponentID (id);
        button.setName (name);
        button.setLookAndFeel (lookAndFeel);
        button.setTextAndMeasure ("Login");
        button.setEnabled (enabled);
        // The button sits at (10, 10) in a 220 by 70 host, so the tests address a button pixel (x,
        // y) as (10 + x, 10 + y); where nothing is drawn, the tests expect ink.
        Host host (button, { 10, 10, 200, 50 }, 220, 70);
        auto image = snapshot (host);
        // The host is a local that is destroyed on return, while the caller still owns the button,
        // so the button is taken out of the host and its look-and-feel cleared first.
        host.removeChildComponent (&button);
        button.setLookAndFeel (nullptr);
        return image;
    }

    // Same as renderTextButton, but copies the given properties onto the button before attaching
    // the look-and-feel, because the drawable style reads "active" and similar properties; the
    // button is 200 by 40 at (10, 10) in a 220 by 60 host.
    juce::Image renderDrawableButton (TolvoDrawableButton& button, const juce::String& id,
                                      const juce::NamedValueSet& properties, const juce::String& text = "Chords")
    {
        button.setComponentID (id);
        // set replaces an existing value, so a property already on the button takes the new value;
        // an empty set leaves only the id to choose the style.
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
    // The fixture's lookAndFeel must be the very object getInstance returns, so every check below
    // tests that shared instance.
    auto& lf = *lookAndFeel;
    EXPECT_EQ (&lf, &CustomLookAndFeel::getInstance());
    EXPECT_EQ (lf.ink, ink);
    EXPECT_EQ (lf.panel, panel);
    EXPECT_EQ (lf.grey, grey);
    EXPECT_EQ (lf.accent, accent);
    EXPECT_EQ (lf.lilac, lilac);

    // Each row pairs a JUCE colour id with the ARGB value findColour must return; a failing row
    // prints its id in hex.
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

    // findColour is called on the look-and-feel itself, so these are the colours it registers, not
    // colours set on a component.
    for (const auto& row : table)
        EXPECT_EQ (lf.findColour (row.id), juce::Colour (row.argb)) << "colour id 0x" << std::hex << row.id;

    // The heights are exact: 19 for popup menus, and 20 for a text button font requested for a 30
    // px high button.
    EXPECT_EQ (lf.getPopupMenuFont().getHeight(), 19.0f);
    juce::TextButton b;
    EXPECT_EQ (lf.getTextButtonFont (b, 30).getHeight(), 20.0f);

    // Every slot of icons must be non-null; a null entry is reported with its index as an icon
    // that did not parse.
    for (size_t i = 0; i < lf.icons.size(); ++i)
        EXPECT_NE (lf.icons[i], nullptr) << "icon " << i << " did not parse";
}

// Checks the static lookups without rendering: text button kind and radius by id, and the drawable
// style from the id and the "active", "button-kind" and "icon-name" properties.
TEST_F (CustomLookAndFeelTest, StyleLookupsFollowIdsAndProperties)
{
    using Kind = CustomLookAndFeel::TextButtonKind;
    EXPECT_EQ (CustomLookAndFeel::getTextButtonKind ("viewHistoryButton"), Kind::underlinedButton);
    EXPECT_EQ (CustomLookAndFeel::getTextButtonKind ("startSession"), Kind::startSession);
    // The lookup is case-sensitive: "LoginButton" differs from "loginButton" only in case and gets
    // roundedFilled.
    EXPECT_EQ (CustomLookAndFeel::getTextButtonKind ("LoginButton"), Kind::roundedFilled); // case matters
    // The radius is 25 for loginButton, 20 for dismissButton, and 16 for any other id, the empty
    // one included.
    EXPECT_EQ (CustomLookAndFeel::getTextButtonRadius ("loginButton"), 25.0f);
    EXPECT_EQ (CustomLookAndFeel::getTextButtonRadius ("dismissButton"), 20.0f);
    EXPECT_EQ (CustomLookAndFeel::getTextButtonRadius ("no-such-id"), 16.0f);
    EXPECT_EQ (CustomLookAndFeel::getTextButtonRadius (""), 16.0f);

    using DKind = CustomLookAndFeel::DrawableButtonKind;
    using Icon = CustomLookAndFeel::Icon;
    // A void var in a case means the property is left off the component, not set to void; see the
    // guards in the loop.
    const struct
    {
        const char* id;
        juce::var active, buttonKind, iconName;
        DKind kind;
        // An empty optional expects no icon: closeButton with button-kind "text" and no icon-name
        // gets none, while settingsButton with the same kind keeps settings, and an icon-name such
        // as "refresh" replaces the id's icon in both.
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

    // Each case builds a fresh plain Component, so no property carries over from one case to the
    // next, and the lookup needs no real button.
    for (const auto& c : cases)
    {
        juce::Component button;
        button.setComponentID (c.id);
        // Only non-void values are stored, so {} leaves the property absent, while false, true and
        // "maybe" are stored as given; "maybe" still picks the white favourite icon.
        if (! c.active.isVoid())
            button.getProperties().set ("active", c.active);
        if (! c.buttonKind.isVoid())
            button.getProperties().set ("button-kind", c.buttonKind);
        if (! c.iconName.isVoid())
            button.getProperties().set ("icon-name", c.iconName);

        const auto style = CustomLookAndFeel::getDrawableButtonStyle (button);
        // Streaming the id names the failing case, since several rows share an id.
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
        // (110, 14) lies 4 px down inside the button's top edge. With radius 16 the corner
        // circle's centre is (16, 16), and button pixel (1, 1) is about 21 px from it, so it falls
        // outside the fill and shows the ink host.
        const auto image = renderTextButton (button, "no-such-id");
        expectPixel (image, 10 + 100, 10 + 4, accent, "accent fill");
        expectPixel (image, 10 + 1, 10 + 1, ink, "rounded corner shows the background");
        EXPECT_TRUE (areaContains (image, { 60, 15, 100, 40 }, juce::Colours::black, 40)) << "black text";
    }
    {
        // The login button: radius 25, black text.
        TolvoTextButton button;
        // With radius 25 on a 50 px high button the corner centre is (25, 25). Button pixel (4,
        // 25) is 21 px from it, so it is filled; (4, 5) is sqrt(21² + 20²), about 29 px away, so
        // it stays ink.
        const auto image = renderTextButton (button, "loginButton");
        expectPixel (image, 10 + 4, 10 + 25, accent, "left end of the pill");
        expectPixel (image, 10 + 4, 10 + 5, ink, "radius-25 corner");
    }
    {
        // A disabled button keeps its background and shows its text at half opacity.
        TolvoTextButton button;
        // The fourth argument disables the button; its fill is expected to stay accent while only
        // the text fades.
        const auto image = renderTextButton (button, "no-such-id", {}, false);
        expectPixel (image, 10 + 100, 10 + 4, accent, "background kept when disabled");
        const auto darkest = extremePixel (image, { 60, 15, 100, 40 }, false);
        // Interpolating by 128/255, about 0.502, puts the expected text colour halfway between
        // accent and black; a tolerance of 20 absorbs antialiasing.
        const auto halfBlackOnAccent = accent.interpolatedWith (juce::Colours::black, 128.0f / 255.0f);
        EXPECT_TRUE (isNear (darkest, halfBlackOnAccent, 20)) << "darkest text pixel " << describe (darkest);
    }
    {
        // dismissButton: a radius-20 tile in 0xFF4B4B4B with white text.
        TolvoTextButton button;
        // The text area spans x 60 to 160 and y 15 to 55 in image coordinates, the band where the
        // test expects the centred "Login" to land.
        const auto image = renderTextButton (button, "dismissButton");
        expectPixel (image, 10 + 100, 10 + 4, tile, "dismiss tile");
        EXPECT_TRUE (areaContains (image, { 60, 15, 100, 40 }, juce::Colours::white, 30)) << "white text";
    }
    {
        // buyNowButton (by name): ink tile, accent text; purchasedButton: grey outline, grey text.
        TolvoTextButton buy, purchased;
        // The id is left empty, so only the name "buyNowButton" can select this style.
        const auto buyImage = renderTextButton (buy, {}, "buyNowButton");
        expectPixel (buyImage, 10 + 100, 10 + 4, ink, "buy-now tile");
        EXPECT_TRUE (areaContains (buyImage, { 60, 15, 100, 40 }, accent, 30)) << "accent text";
        const auto purchasedImage = renderTextButton (purchased, {}, "purchasedButton");
        // y = 10 is the button's top row, where the grey outline is expected within 40, while 4 px
        // lower the host's ink shows, so there is no fill.
        expectPixel (purchasedImage, 10 + 100, 10, grey, "purchased outline", 40);
        expectPixel (purchasedImage, 10 + 100, 10 + 4, ink, "purchased has no fill");
    }
}

TEST_F (CustomLookAndFeelTest, UnderlinedButtonsAreGreyWithALine)
{
    // The underlined kind also writes grey into the button's own textColourOnId, which the next
    // check reads from the button, not from the look-and-feel.
    TolvoTextButton button;
    const auto image = renderTextButton (button, "viewHistoryButton");
    EXPECT_EQ (button.findColour (juce::TextButton::textColourOnId), grey);
    // Row 49 is the last row of the 50 px button; the line is present at x = 100 but absent at x =
    // 1.
    expectPixel (image, 10 + 100, 10 + 49, grey, "underline in the bottom row");
    expectPixel (image, 10 + 1, 10 + 49, ink, "underline starts 3 px in");
    expectPixel (image, 10 + 100, 10 + 2, ink, "no fill");
    EXPECT_TRUE (areaContains (image, { 60, 15, 100, 30 }, grey, 30)) << "grey text";
}

//==============================================================================
TEST_F (CustomLookAndFeelTest, DrawableButtonTilesFollowTheActiveProperty)
{
    {
        // No properties means "active" is absent, so generatedChordsButton takes the filledBlack
        // kind with the lilac icon from the lookup table.
        TolvoDrawableButton button;
        const auto image = renderDrawableButton (button, "generatedChordsButton", {});
        expectPixel (image, 10 + 100, 10 + 3, juce::Colours::black, "inactive tab is black");
        // The outline is checked on the top row with a tolerance of 60, since a stroked edge there
        // may be only partly covered.
        expectPixel (image, 10 + 100, 10, grey, "grey outline", 60);
        EXPECT_TRUE (areaContains (image, { 10, 10, 200, 40 }, lilac, 20)) << "lilac icon and text";
    }
    {
        TolvoDrawableButton button;
        juce::NamedValueSet props;
        props.set ("active", true);
        // With "active" true the same id switches to filledBlue with the black icon, and the fill
        // is lilac.
        const auto image = renderDrawableButton (button, "generatedChordsButton", props);
        expectPixel (image, 10 + 100, 10 + 3, lilac, "active tab is lilac");
    }
    {
        TolvoDrawableButton button;
        juce::NamedValueSet props;
        props.set ("active", true);
        // The empty text leaves only the tile and icon, and the tile is probed 3 px in from the
        // left edge at mid height.
        const auto image = renderDrawableButton (button, "favoriteButton", props, "");
        expectPixel (image, 10 + 3, 10 + 20, accent, "active favourite tile");
    }
    {
        // An unknown id draws the default (accent outline), never nothing.
        TolvoDrawableButton button;
        // An id the lookup does not know falls to the outlined kind, which draws an accent
        // outline, no fill and accent text.
        const auto image = renderDrawableButton (button, "whatever", {});
        expectPixel (image, 10 + 100, 10, accent, "accent outline", 60);
        expectPixel (image, 10 + 100, 10 + 3, ink, "no fill");
        EXPECT_TRUE (areaContains (image, { 15, 10, 80, 40 }, accent, 30)) << "accent text";
    }
}

//==============================================================================
TEST_F (CustomLookAndFeelTest, TextEditorsByComponentId)
{
    // The inside pixel is the fill each id selects; ink for somethingElse means nothing was
    // painted over the host.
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
        // A fresh editor per case, detached from the host and from the look-and-feel before it is
        // destroyed at the end of the iteration.
        juce::TextEditor editor;
        editor.setComponentID (c.id);
        editor.setLookAndFeel (lookAndFeel);
        Host host (editor, { 10, 10, 200, 40 }, 220, 60);
        const auto image = snapshot (host);
        expectPixel (image, 10 + 100, 10 + 20, c.inside, std::string ("inside ") + c.id);
        // Only emailEditor and passwordEditor end in "Editor", so only they are checked for the
        // 0xFF808080 outline on the top row.
        if (juce::String (c.id).endsWith ("Editor"))
            expectPixel (image, 10 + 100, 10, juce::Colour (0xFF808080), "field outline", 50);
        host.removeChildComponent (&editor);
        editor.setLookAndFeel (nullptr);
    }
}

TEST_F (CustomLookAndFeelTest, GroupsFillOnlyWhenAskedAndNeverDrawTheirTitle)
{
    // The empty string stands for a group with no groupType property; the *type check skips
    // setting it.
    for (const auto* type : { "filledGroup", "transparentGroup", "" })
    {
        juce::GroupComponent group ("g", "TITLE TEXT");
        group.setLookAndFeel (lookAndFeel);
        if (*type != 0)
            group.getProperties().set ("groupType", type);

        // The red backdrop shows through wherever the group does not fill, so the centre pixel
        // tells filled from transparent.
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
        // The tile-coloured outline on the top row is expected for all three types.
        expectPixel (image, 50, 0, tile, "outline", 60);
        // A tolerance of 80 catches any near-white pixel where a title would sit, not just pure
        // white.
        EXPECT_FALSE (areaContains (image, { 10, 1, 80, 12 }, juce::Colours::white, 80)) << "title drawn";
        backdrop.removeChildComponent (&group);
        group.setLookAndFeel (nullptr);
    }
}

//==============================================================================
TEST_F (CustomLookAndFeelTest, TogglesComboBoxAndScrollBar)
{
    // Only the sheet gets the look-and-feel; the children pick it up from their parent, since none
    // sets its own.
    struct Sheet : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (ink); }
    } sheet;
    sheet.setSize (400, 100);
    sheet.setLookAndFeel (lookAndFeel);

    // One unticked and one ticked toggle, and an enabled and a disabled combo box, so each state's
    // colours can be compared side by side.
    juce::ToggleButton off ("Off"), on ("On");
    on.setToggleState (true, juce::dontSendNotification);
    juce::ComboBox box, disabledBox;
    disabledBox.setEnabled (false);
    juce::ScrollBar bar (true);
    // The visible range 0 to 50 of 0 to 100 puts the thumb over the top half of the 100 px bar.
    bar.setRangeLimits (0.0, 100.0);
    bar.setCurrentRange (0.0, 50.0);

    for (auto* c : std::initializer_list<juce::Component*> { &off, &on, &box, &disabledBox, &bar })
        sheet.addAndMakeVisible (c);

    off.setBounds (0, 0, 100, 40);
    on.setBounds (0, 50, 100, 40);
    box.setBounds (110, 0, 150, 40);
    disabledBox.setBounds (110, 50, 150, 40);
    bar.setBounds (380, 0, 12, 100);

    const auto image = snapshot (sheet);

    // Round boxes at (3, (h - 20) / 2 + 3), 14 across: grey ring when off, accent ring and dot when on.
    expectPixel (image, 3, 23, grey, "off ring, left edge", 70);
    // x = 10 is the box's centre column, 3 + 14 / 2, where the off box stays hollow and the on box
    // shows its dot.
    expectPixel (image, 10, 23, ink, "off ring is hollow");
    expectPixel (image, 10, 50 + 23, accent, "on dot");
    EXPECT_TRUE (areaContains (image, { 24, 50, 70, 40 }, accent, 40)) << "accent text when on";
    EXPECT_TRUE (areaContains (image, { 24, 0, 70, 40 }, juce::Colours::white, 40)) << "white text when off";

    // Combo: panel fill, grey outline, white chevron (grey 0xFF808080 when disabled).
    expectPixel (image, 110 + 40, 20, panel, "combo fill");
    // The combo box's top row, y = 0, is where the grey outline is checked.
    expectPixel (image, 110 + 40, 0, grey, "combo outline", 50);
    // The chevron is looked for in a 16 by 10 patch starting 28 px from the box's right edge and
    // centred on its 40 px height.
    EXPECT_TRUE (areaContains (image, { 110 + 150 - 28, 15, 16, 10 }, juce::Colours::white, 40)) << "white chevron";
    // The disabled box must show the 0xFF808080 chevron and, in the next check, no white in the
    // same patch.
    EXPECT_TRUE (areaContains (image, { 110 + 150 - 28, 65, 16, 10 }, juce::Colour (0xFF808080), 20)) << "grey chevron";
    EXPECT_FALSE (areaContains (image, { 110 + 150 - 28, 65, 16, 10 }, juce::Colours::white, 20)) << "disabled chevron white";

    // Scroll bar: no track; a tile-coloured thumb over the thumb range only.
    expectPixel (image, 386, 20, tile, "thumb");
    // x = 386 is the middle of the 12 px bar at x = 380. At y = 90 the sheet's ink shows, so
    // nothing is drawn outside the thumb.
    expectPixel (image, 386, 90, ink, "no track below the thumb");

    sheet.setLookAndFeel (nullptr);
}

TEST_F (CustomLookAndFeelTest, RotarySliderArcsAndDisabledOpacity)
{
    // A white sheet makes the half-transparent disabled arcs blend to a colour that can be
    // computed.
    struct Sheet : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white); }
    } sheet;
    sheet.setSize (200, 100);

    juce::Slider enabled, disabled;
    for (auto* s : { &enabled, &disabled })
    {
        s->setLookAndFeel (lookAndFeel);
        s->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        s->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        s->setRange (0.0, 1.0);
        s->setValue (1.0, juce::dontSendNotification); // the value arc covers the whole track
        // JUCE measures rotary angles clockwise from twelve o'clock, so 2π, inside the 1.25π to
        // 2.75π sweep, is straight up, and both the track and the full value arc pass there.
        s->setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
        sheet.addAndMakeVisible (s);
    }
    disabled.setEnabled (false);
    enabled.setBounds (0, 0, 100, 100);
    disabled.setBounds (100, 0, 100, 100);

    const auto image = snapshot (sheet);

    // r = 46, lw = 4.6, arc radius 43.7: the arc passes straight above the centre.
    const auto arcTop = (int) std::round (50.0f - 43.7f);
    // 43.7 is 46 minus half of 4.6, so arcTop is round(6.3) = 6, checked within a tolerance of 12.
    expectPixel (image, 50, arcTop, accent, "value arc at full position", 12);
    // Disabled: both arcs at opacity 0x80, the value arc over the track.
    const auto disabledArc = juce::Colours::white.overlaidWith (tile.withAlpha ((juce::uint8) 0x80))
                                 .overlaidWith (accent.withAlpha ((juce::uint8) 0x80));
    // The expected colour is white, then tile at alpha 0x80, then accent at alpha 0x80, matching a
    // track and a value arc both drawn at half opacity, value arc on top.
    expectPixel (image, 150, arcTop, disabledArc, "disabled arcs", 12);
    // The knob keeps its colour when disabled.
    expectPixel (image, 30, 50, tile, "knob");
    expectPixel (image, 130, 50, tile, "disabled knob");

    // Each slider set its own look-and-feel, so each must clear it.
    for (auto* s : { &enabled, &disabled })
        s->setLookAndFeel (nullptr);
}

TEST_F (CustomLookAndFeelTest, PopupMenuItemsShiftTextWithoutIconOrTick)
{
    auto& lf = *lookAndFeel;
    // Renders one active, unhighlighted item with a submenu and returns the leftmost column from x
    // = 37 that has a pixel brighter than 0.5. Scanning column by column finds the text's left
    // edge before anything further right.
    const auto textLeft = [&lf] (bool ticked) {
        juce::Image image (juce::Image::ARGB, 200, 30, true);
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colours::black);
            lf.drawPopupMenuItem (g, { 0, 0, 200, 30 }, false, true, false, ticked, true, "Item", "Ctrl+K", nullptr, nullptr);
        }

        // The tick (when there is one) sits in the icon column, 37 px wide for a 30 px row.
        for (int x = 37; x < 200; ++x)
            for (int y = 0; y < 30; ++y)
                if (image.getPixelAt (x, y).getBrightness() > 0.5f)
                    return x;

        // -1 means no bright pixel was found; the ASSERT_GT checks below stop the test before the
        // subtraction uses it.
        return -1;
    };

    const auto plain = textLeft (false);
    const auto ticked = textLeft (true);
    ASSERT_GT (plain, 0);
    ASSERT_GT (ticked, 0);
    // The plain item's text starts about 10 px right of the ticked one's, within 1 px.
    EXPECT_NEAR (plain - ticked, 10, 1) << "an item without icon or tick starts 10 px further right";

    // Highlight fills lilac; separators are a faint 1-pixel line; no shortcut text is drawn.
    juce::Image image (juce::Image::ARGB, 200, 40, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        // A highlighted item with a shortcut, then a 10 px separator row at y = 30, drawn on
        // white.
        lf.drawPopupMenuItem (g, { 0, 0, 200, 30 }, false, true, true, false, false, "Item", "Ctrl+K", nullptr, nullptr);
        lf.drawPopupMenuItem (g, { 0, 30, 200, 10 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
    }
    // (190, 2) lies right of any text, so it shows only the highlight fill.
    expectPixel (image, 190, 2, lilac, "highlighted item");
    // The right 60 px, where the shortcut text would fall, must hold no dark text pixels.
    EXPECT_FALSE (areaContains (image, { 140, 0, 60, 30 }, juce::Colours::black, 60)) << "shortcut text drawn";
    // A separator pixel is white moved 20% toward black, about 204 per channel, checked within 6
    // at y = 34.
    expectPixel (image, 100, 30 + 4, juce::Colours::white.interpolatedWith (juce::Colours::black, 0.2f), "separator", 6);
}

TEST_F (CustomLookAndFeelTest, InactivePopupMenuItemsDimTheirTextAndTickButNotTheirIcon)
{
    // A white 12 by 12 square as the item icon; the icon box of a 30 px row is (3, 3, 31, 24).
    juce::DrawableRectangle icon;
    icon.setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0.0f, 0.0f, 12.0f, 12.0f)));
    icon.setFill (juce::Colours::white);
    icon.setStrokeThickness (0.0f);

    // Renders one unhighlighted item on black with the given activity, tick, icon and optional
    // item colour.
    const auto render = [this] (bool active, bool ticked, const juce::Drawable* withIcon, const juce::Colour* itemColour = nullptr) {
        juce::Image image (juce::Image::ARGB, 200, 30, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        lookAndFeel->drawPopupMenuItem (g, { 0, 0, 200, 30 }, false, active, false, ticked, false, "Item", {}, withIcon, itemColour);
        return image;
    };

    // 30% of the way from black to white is about 77 per channel, the level inactive text and
    // ticks should reach.
    const auto dimmedWhite = juce::Colours::black.interpolatedWith (juce::Colours::white, 0.3f);
    // The text area starts at x = 37, the edge of the icon column used in the previous test.
    const juce::Rectangle<int> textArea (37, 0, 163, 30), iconColumn (0, 0, 37, 30);

    const auto withIcon = render (false, false, &icon);
    // Both probes fall inside the drawn icon, which must stay full white even though the item is
    // inactive.
    expectPixel (withIcon, 18, 15, juce::Colours::white, "icon of an inactive item");
    expectPixel (withIcon, 13, 10, juce::Colours::white, "icon of an inactive item");
    EXPECT_TRUE (isNear (extremePixel (withIcon, textArea, true), dimmedWhite, 12))
        << "text of an inactive item is " << describe (extremePixel (withIcon, textArea, true));

    const auto ticked = render (false, true, nullptr);
    // The brightest pixel in the icon column is the tick, which must be dimmed like the text.
    EXPECT_TRUE (isNear (extremePixel (ticked, iconColumn, true), dimmedWhite, 12))
        << "tick of an inactive item is " << describe (extremePixel (ticked, iconColumn, true));

    // The opacity is set, not multiplied: a half-transparent item colour is drawn at 0.3 too.
    const juce::Colour halfWhite (0x80ffffff);
    // If the item colour's 0.5 alpha were multiplied by 0.3, the text would reach only about 38
    // per channel instead of about 77, and the check below would fail.
    const auto translucent = render (false, false, &icon, &halfWhite);
    expectPixel (translucent, 18, 15, juce::Colours::white, "icon of an inactive item with its own colour");
    EXPECT_TRUE (isNear (extremePixel (translucent, textArea, true), dimmedWhite, 12))
        << "text of an inactive item with a half-transparent colour is " << describe (extremePixel (translucent, textArea, true));

    // Active items draw all three at full strength.
    const auto active = render (true, false, &icon);
    expectPixel (active, 18, 15, juce::Colours::white, "icon of an active item");
    // An active item's brightest text pixel must be white within 12.
    EXPECT_TRUE (isNear (extremePixel (active, textArea, true), juce::Colours::white, 12));
}

TEST_F (CustomLookAndFeelTest, UserPromptPlaceholderAndOutline)
{
    juce::TextEditor prompt, disabledPrompt;
    // Both editors use the userPrompt id, which gives them the black field and the outline checked
    // below.
    for (auto* editor : { &prompt, &disabledPrompt })
    {
        editor->setComponentID ("userPrompt");
        editor->setLookAndFeel (lookAndFeel);
        editor->setMultiLine (true);
        editor->setFont (juce::Font (19.0f));
    }
    // With text "x" present, the grey found in the band (40, 10, 120, 24) can only come from the
    // placeholder, not from an empty-field state.
    prompt.setText ("x"); // the placeholder shows over typed text too
    disabledPrompt.setEnabled (false);

    struct Sheet : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white); }
    } sheet;
    sheet.setSize (400, 100);
    sheet.addAndMakeVisible (prompt);
    sheet.addAndMakeVisible (disabledPrompt);
    prompt.setBounds (0, 0, 200, 100);
    disabledPrompt.setBounds (200, 0, 200, 100);

    const auto image = snapshot (sheet);
    // Placeholder: white at half opacity over the black field, i.e. mid grey, from (10, 10).
    const auto placeholder = extremePixel (image, { 40, 10, 120, 24 }, true);
    // The brightest pixel in that band must be near 0xFF808080 within 24, matching white at half
    // opacity on black.
    EXPECT_TRUE (isNear (placeholder, juce::Colour (0xFF808080), 24)) << "placeholder core " << describe (placeholder);
    expectPixel (image, 100, 0, juce::Colour (0xFF555555), "enabled outline", 30);
    // Disabled: outline 0xFF555555 at half opacity over the black field, and no placeholder.
    expectPixel (image, 300, 0, juce::Colours::black.overlaidWith (juce::Colour (0x80555555)), "disabled outline", 20);
    // No mid grey may appear in the same band of the disabled editor.
    EXPECT_FALSE (areaContains (image, { 240, 10, 120, 24 }, juce::Colour (0xFF808080), 24)) << "placeholder when disabled";

    // Each editor set the look-and-feel itself, so each clears it before it is destroyed.
    for (auto* editor : { &prompt, &disabledPrompt })
        editor->setLookAndFeel (nullptr);
}
