/*
 * Implements the plug-in's look-and-feel. It builds one process-wide typeface lazily from the
 * embedded font bytes and installs it as JUCE's default sans-serif face. It fills a fixed colour
 * table, parses ten SVG icons once per instance, and overrides the drawing of scrollbars, buttons,
 * text editors, popup menus, combo boxes, rotary sliders and group outlines. Each override picks
 * its variant by comparing a component's id, name or string properties with fixed strings, through
 * the static look-ups below. drawButtonBackground stores a text colour on underlined buttons, and
 * drawButtonText reads it later; JUCE's TextButton paints the background before the text, and the
 * two rely on that order.
 */
#include "ui/style/CustomLookAndFeel.h"

#include "BinaryData.h"
#include "core/UiTexts.h"
#include "ui/style/EmbeddedFont.h"

#include <cmath>
#include <mutex>

namespace
{
//==============================================================================
// The shared typeface lives from the first look-and-feel until JUCE shuts down
// (the last instance of the plug-in goes); every look-and-feel instance reuses
// it. JUCE deletes the holder with its other shut-down objects, so the face and
// its glyphs are gone before JUCE's leak detector counts them, and a JUCE that
// starts again in the same loaded file gets a new one.
class SharedTypeface final : public juce::DeletedAtShutdown
{
public:
    SharedTypeface() = default;
    // Clearing the singleton pointer here lets a later getInstance, after JUCE has deleted this
    // holder at shutdown, build a fresh holder instead of returning the deleted one.
    ~SharedTypeface() override { clearSingletonInstance(); }

    // Returns the cached typeface and creates it on the first call. The mutex ensures that first
    // calls racing from several threads create only one face. When no font bytes are embedded
    // (null data or zero size), nothing is created and nullptr is returned; the check then repeats
    // on every later call.
    juce::Typeface::Ptr get()
    {
        const std::lock_guard<std::mutex> lock (mutex);

        if (typeface == nullptr && tolvo::embeddedFont::data() != nullptr && tolvo::embeddedFont::size() > 0)
            typeface = juce::Typeface::createSystemTypefaceFor (tolvo::embeddedFont::data(), tolvo::embeddedFont::size());

        return typeface;
    }

    // The false argument lets getInstance recreate the holder after JUCE has deleted it, which a
    // restarted JUCE in the same loaded file needs.
    JUCE_DECLARE_SINGLETON (SharedTypeface, false)

private:
    // Guards only the lazy creation in get; the face itself is reference-counted, so callers
    // holding a Ptr keep it alive on their own.
    std::mutex mutex;
    juce::Typeface::Ptr typeface;
};

JUCE_IMPLEMENT_SINGLETON (SharedTypeface)

juce::Typeface::Ptr sharedTypeface()
{
    // getInstance creates the holder on its first call, so any caller can trigger the font's
    // creation.
    return SharedTypeface::getInstance()->get();
}

// Does nothing when no typeface could be made, which leaves JUCE's own default face in place.
void installDefaultTypeface()
{
    if (auto typeface = sharedTypeface())
        juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface (typeface);
}

// createFromImageData returns nullptr for data it cannot parse, so an icon slot may be empty and
// every drawing path must check it.
std::unique_ptr<juce::Drawable> parseIcon (const char* data, int size)
{
    return juce::Drawable::createFromImageData (data, (size_t) size);
}

// Exact, case-sensitive comparison against each candidate in turn; an empty list gives false.
bool isOneOf (const juce::String& id, std::initializer_list<const char*> ids)
{
    for (auto* candidate : ids)
        if (id == candidate)
            return true;

    return false;
}

// Clamps sizes made by subtracting margins, so a tiny component yields an empty rectangle rather
// than a negative one; for example, a width of 0.5 minus 1 becomes 0.
float nonNegative (float v) noexcept { return juce::jmax (0.0f, v); }

// Rounds the text width up to a whole pixel; for example, 41.2 becomes 42.
int ceilWidth (const juce::Font& font, const juce::String& text)
{
    return (int) std::ceil (font.getStringWidthFloat (text));
}

// A missing "active" property reads as false; a present one goes through var's bool conversion.
bool isActive (const juce::Component& c)
{
    const auto* value = c.getProperties().getVarPointer ("active");
    return value != nullptr && (bool) *value;
}

// Only a string-typed property counts, compared exactly; a property of the same name holding a
// number or bool gives false.
bool isPropertyText (const juce::Component& c, const char* name, const char* expected)
{
    const auto* value = c.getProperties().getVarPointer (name);
    return value != nullptr && value->isString() && value->toString() == expected;
}
} // namespace

//==============================================================================
CustomLookAndFeel::CustomLookAndFeel()
{
    // Puts the embedded face into JUCE's default look-and-feel before any colours or icons are set
    // up; if no font is embedded this is a no-op.
    installDefaultTypeface();

    // These entries are what findColour returns, both to the overrides below and to JUCE's own
    // drawing for widgets this class does not override.
    setColour (juce::Slider::thumbColourId, juce::Colour (0xFFFF0000));
    setColour (juce::Slider::rotarySliderFillColourId, accent);
    setColour (juce::Slider::trackColourId, juce::Colour (tileColour));
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xFF000000));
    setColour (juce::TextEditor::textColourId, juce::Colour (0xFFFFFFFF));
    setColour (juce::TextEditor::highlightColourId, juce::Colour (0x800000FF));
    setColour (juce::TextEditor::outlineColourId, juce::Colour (0xFF555555));
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xFF555555));
    setColour (juce::TextEditor::shadowColourId, juce::Colour (0xFF808080));
    // JUCE passes this colour as backgroundColour to drawButtonBackground for text buttons that
    // are off, so default rounded buttons fill in the accent.
    setColour (juce::TextButton::buttonColourId, accent);
    setColour (juce::TextButton::textColourOnId, juce::Colour (0xFF000000));
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xFF000000));
    setColour (juce::ComboBox::backgroundColourId, panel);
    setColour (juce::ComboBox::textColourId, juce::Colour (0xFFFFFFFF));
    setColour (juce::ComboBox::outlineColourId, grey);
    setColour (juce::ComboBox::arrowColourId, juce::Colour (0xFFFFFFFF));
    setColour (juce::PopupMenu::backgroundColourId, panel);
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xFFFFFFFF));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, lilac);
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xFF000000));

    // Each slot is indexed by its Icon value, so the enum order and the array size of ten must
    // stay in step; a slot stays null if its SVG fails to parse.
    icons[(size_t) Icon::settings] = parseIcon (BinaryData::settings_svg, BinaryData::settings_svgSize);
    icons[(size_t) Icon::closeWhite] = parseIcon (BinaryData::close_white_svg, BinaryData::close_white_svgSize);
    icons[(size_t) Icon::closeBlack] = parseIcon (BinaryData::close_black_svg, BinaryData::close_black_svgSize);
    icons[(size_t) Icon::back] = parseIcon (BinaryData::back_svg, BinaryData::back_svgSize);
    icons[(size_t) Icon::favouriteWhite] = parseIcon (BinaryData::favourite_white_svg, BinaryData::favourite_white_svgSize);
    icons[(size_t) Icon::favouriteBlack] = parseIcon (BinaryData::favourite_black_svg, BinaryData::favourite_black_svgSize);
    icons[(size_t) Icon::chordLibrary] = parseIcon (BinaryData::chord_library_svg, BinaryData::chord_library_svgSize);
    icons[(size_t) Icon::generatedChordsLilac] = parseIcon (BinaryData::generated_lilac_svg, BinaryData::generated_lilac_svgSize);
    icons[(size_t) Icon::generatedChordsBlack] = parseIcon (BinaryData::generated_black_svg, BinaryData::generated_black_svgSize);
    icons[(size_t) Icon::refresh] = parseIcon (BinaryData::refresh_svg, BinaryData::refresh_svgSize);
}

CustomLookAndFeel::~CustomLookAndFeel()
{
    // Releases the icons from the last slot to the first, before the other members are destroyed.
    for (auto it = icons.rbegin(); it != icons.rend(); ++it)
        it->reset();
}

CustomLookAndFeel& CustomLookAndFeel::getInstance()
{
    // A function-local static: C++ builds it exactly once, on the first call, with thread-safe
    // initialisation, and destroys it at static destruction.
    static CustomLookAndFeel instance;

    // JUCE's default look-and-feel is rebuilt when JUCE shuts down and starts
    // again inside one loaded plug-in file; give the new one the typeface too.
    installDefaultTypeface();
    return instance;
}

// Hands out the holder's face, which is nullptr when no font is embedded.
juce::Typeface::Ptr CustomLookAndFeel::getSharedTypeface()
{
    return sharedTypeface();
}

juce::Colour CustomLookAndFeel::halveOpacity (juce::Colour colour) noexcept
{
    // Halves the 0-255 alpha byte and rounds it, keeping the RGB unchanged; for example, 255
    // becomes 128 and 0 stays 0.
    return colour.withAlpha ((juce::uint8) juce::roundToInt (colour.getAlpha() / 2.0));
}

//==============================================================================
CustomLookAndFeel::TextButtonKind CustomLookAndFeel::getTextButtonKind (const juce::String& id) noexcept
{
    // These three ids also get radius 0 from getTextButtonRadius, so the two lists must change
    // together. Any other id, the empty one included, becomes roundedFilled unless it is
    // startSession.
    if (isOneOf (id, { "resetButton", "viewHistoryButton", "examplePromptsButton" }))
        return TextButtonKind::underlinedButton;

    if (id == "startSession")
        return TextButtonKind::startSession;

    return TextButtonKind::roundedFilled;
}

// Used only by the default roundedFilled branch of drawButtonBackground. For example,
// "loginButton" gives 25 and an unlisted id gives 16.
float CustomLookAndFeel::getTextButtonRadius (const juce::String& id) noexcept
{
    if (isOneOf (id, { "resetButton", "viewHistoryButton", "examplePromptsButton" }))
        return 0.0f;

    if (id == "loginButton")
        return 25.0f;

    if (isOneOf (id, { "yesButton", "dismissButton" }))
        return 20.0f;

    return 16.0f;
}

// The first matching branch wins, so order matters. A settingsButton keeps its icon even with
// button-kind "text", while any later id with that property gets noBorder and no icon. Afterwards,
// icon-name "refresh" replaces the icon of whichever branch matched but keeps its kind. For
// example, a closeButton with button-kind "text" and icon-name "refresh" is noBorder with the
// refresh icon.
CustomLookAndFeel::DrawableButtonStyle CustomLookAndFeel::getDrawableButtonStyle (const juce::Component& button)
{
    const auto id = button.getComponentID();
    // Read once and used by the favourite and generated-chords branches to swap kind and icon.
    const auto active = isActive (button);
    DrawableButtonStyle style;

    if (id == "settingsButton")
        style = { DrawableButtonKind::noBorder, Icon::settings };
    else if (isPropertyText (button, "button-kind", "text"))
        style = { DrawableButtonKind::noBorder, std::nullopt };
    else if (id == "closeButton")
        style = { DrawableButtonKind::noBorder, Icon::closeWhite };
    else if (id == "backButton")
        style = { DrawableButtonKind::backButton, Icon::back };
    else if (id == "closeButtonToast")
        style = { DrawableButtonKind::noBorder, Icon::closeBlack };
    else if (id == "favoriteButton")
        style = { DrawableButtonKind::filled, active ? Icon::favouriteBlack : Icon::favouriteWhite };
    else if (id == "chordLibraryButton")
        style = { DrawableButtonKind::outlined, Icon::chordLibrary };
    else if (id == "generatedChordsButton")
        style = { active ? DrawableButtonKind::filledBlue : DrawableButtonKind::filledBlack,
                  active ? Icon::generatedChordsBlack : Icon::generatedChordsLilac };
    else
        style = { DrawableButtonKind::outlined, std::nullopt };

    if (isPropertyText (button, "icon-name", "refresh"))
        style.icon = Icon::refresh;

    return style;
}

//==============================================================================
void CustomLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                       bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                       bool, bool)
{
    // Only the thumb is painted, as a rounded tile-coloured bar; hover and press states are
    // ignored, so it looks the same in every state.
    const auto thumb = isScrollbarVertical ? juce::Rectangle<int> (x, thumbStartPosition, width, thumbSize)
                                           : juce::Rectangle<int> (thumbStartPosition, y, thumbSize, height);
    g.setColour (juce::Colour (tileColour));
    g.fillRoundedRectangle (thumb.toFloat(), 5.0f);
}

//==============================================================================
void CustomLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                              bool, bool)
{
    // Most variants key on the component id, but buyNowButton and purchasedButton are matched by
    // the component name.
    const auto id = button.getComponentID();
    const auto name = button.getName();
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();
    const juce::Rectangle<float> whole (0.0f, 0.0f, w, h);
    // Offsetting by half a pixel puts a 1-pixel stroke on pixel centres so it stays sharp.
    const juce::Rectangle<float> inset (0.5f, 0.5f, nonNegative (w - 1.0f), nonNegative (h - 1.0f));

    switch (getTextButtonKind (id))
    {
        case TextButtonKind::underlinedButton:
        {
            // Writes the grey into the button itself, where it persists; drawButtonText relies on
            // it for the reset and view-history buttons, which skip setting a colour there.
            button.setColour (juce::TextButton::textColourOnId, grey);
            // The underline is the bottom 1-pixel strip of a box inset 3 pixels at each side; for
            // example, h = 30 gives a box from y = 5 to 30 and a line from y = 29 to 30.
            juce::Rectangle<float> line (3.0f, 5.0f, nonNegative (w - 6.0f), nonNegative (h - 5.0f));
            g.setColour (grey);
            g.fillRect (line.removeFromBottom (juce::jmin (1.0f, line.getHeight())));
            g.setFont (g.getCurrentFont().withHeight (19.0f));
            break;
        }

        case TextButtonKind::roundedFilled:
            // Dismiss, buy-now and purchased buttons ignore the colour JUCE supplies; every other
            // rounded button fills with it at its id's radius.
            if (id == "dismissButton")
            {
                g.setColour (juce::Colour (tileColour));
                g.fillRoundedRectangle (whole, 20.0f);
            }
            else if (name == "buyNowButton")
            {
                g.setColour (ink);
                g.fillRoundedRectangle (whole, 14.0f);
            }
            else if (name == "purchasedButton")
            {
                g.setColour (grey);
                g.drawRoundedRectangle (inset, 14.0f, 1.0f);
            }
            else
            {
                g.setColour (backgroundColour);
                g.fillRoundedRectangle (whole, getTextButtonRadius (id));
            }
            break;

        case TextButtonKind::startSession:
            // Fills black at radius 16 whatever colour JUCE passed in; drawButtonText then uses
            // white text.
            g.setColour (juce::Colour (0xFF000000));
            g.fillRoundedRectangle (whole, 16.0f);
            break;
    }
}

juce::Font CustomLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    // JUCE uses this font when it sizes a text button to its text; drawButtonText sets its own
    // heights of 19 or 24 when drawing.
    return juce::Font (20.0f);
}

void CustomLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto id = button.getComponentID();
    const auto name = button.getName();
    // Starts from textColourOnId whatever the toggle state; ids not listed below keep that colour.
    auto colour = button.findColour (juce::TextButton::textColourOnId);

    if (id == "loginButton")
        ; // the button's own text colour
    else if (id == "startSession")
        colour = juce::Colours::white;
    else if (name == "buyNowButton")
        colour = accent;
    else if (name == "purchasedButton")
        colour = grey;
    else if (id == "viewHistoryButton" || id == "resetButton")
        ; // grey, set when the background was drawn
    else if (id == "dismissButton")
        colour = juce::Colours::white;

    // Applied after the colour is chosen, so each variant's disabled text is its own colour at
    // half opacity.
    if (! button.isEnabled())
        colour = halveOpacity (colour);

    g.setColour (colour);
    g.setFont (g.getCurrentFont().withHeight (id == "loginButton" ? 24.0f : 19.0f));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

void CustomLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();
    // Centres a 20-pixel cell vertically. For example, h = 30 puts the 14-pixel ring at y = 8 and
    // the 9-pixel dot at y = 10.5, so both circles share the centre (10, 15).
    const juce::Rectangle<float> box (3.0f, (h - 20.0f) / 2.0f + 3.0f, 14.0f, 14.0f);
    const auto on = button.getToggleState();

    g.setColour (on ? accent : grey);
    g.drawEllipse (box, 1.5f);

    if (on)
        g.fillEllipse (5.5f, (h - 20.0f) / 2.0f + 5.5f, 9.0f, 9.0f);

    g.setColour (on ? accent : juce::Colours::white);
    g.setFont (juce::Font (19.0f));
    // The label starts at x = 24, right of the ring, and keeps a 4-pixel right margin.
    g.drawText (button.getButtonText(), juce::Rectangle<float> (24.0f, 0.0f, nonNegative (w - 28.0f), h),
                juce::Justification::centredLeft, true);
}

void CustomLookAndFeel::drawDrawableButton (juce::Graphics& g, juce::DrawableButton& button, bool, bool)
{
    // t0 is measured with the font current before any variant changes it; the noBorder and
    // outlined variants place their icon from it.
    const auto W1 = nonNegative ((float) button.getWidth() - 1.0f);
    const auto H1 = nonNegative ((float) button.getHeight() - 1.0f);
    const auto text = button.getButtonText();
    const auto t0 = (float) ceilWidth (g.getCurrentFont(), text);
    const auto s = button.getComponentID() == "generatedChordsButton" ? 18.0f : 10.0f;
    // Centres an s-sized icon with a 1-pixel downward shift; for example, H1 = 39 and s = 18 give
    // y0 = 11.5.
    const auto y0 = (H1 - s + 2.0f) / 2.0f;
    const auto active = isActive (button);
    const juce::Rectangle<float> inset (0.5f, 0.5f, W1, H1);
    const auto style = getDrawableButtonStyle (button);
    // Null when the style has no icon or when that icon's SVG failed to parse.
    const auto* icon = style.icon.has_value() ? getIcon (*style.icon) : nullptr;

    // Silently draws nothing for a missing icon, so the text is still placed as if the icon were
    // there.
    const auto drawIcon = [&] (float x) {
        if (icon != nullptr)
            icon->drawWithin (g, { x, y0, s, s }, juce::RectanglePlacement::centred, 1.0f);
    };

    // Icon and text as one block, 5 pixels apart, centred in the button.
    const auto drawBlock = [&] (float fontHeight, bool wholeHalf) {
        g.setFont (g.getCurrentFont().withHeight (fontHeight));
        const auto t = (float) ceilWidth (g.getCurrentFont(), text);
        // The block's half width, optionally floored. With t = 40, s = 10 and W1 = 99, the floored
        // half is 27 and x0 = trunc(49.5 + 0.5 - 27) = 23; unfloored, it is 22.5 and x0 = 22.
        const auto half = wholeHalf ? std::floor ((t + 5.0f + s) / 2.0f) : (t + 5.0f + s) / 2.0f;
        const auto x0 = std::trunc (W1 / 2.0f + 0.5f - half);
        drawIcon (x0);
        const auto textX = x0 + 5.0f + s;
        // The text box runs from just right of the icon to the button's right edge, clamped so it
        // is never negative.
        g.drawText (text, juce::Rectangle<float> (textX, 0.5f, nonNegative (W1 + 0.5f - textX), H1),
                    juce::Justification::centredLeft, true);
    };

    switch (style.kind)
    {
        case DrawableButtonKind::noBorder:
        case DrawableButtonKind::outlined:
            // Outlined keeps the accent as the text colour after drawing its border; noBorder
            // switches to white. Both start the text at x = 8.5 and put the icon at t0 + 23, just
            // past the measured text.
            if (style.kind == DrawableButtonKind::outlined)
            {
                g.setColour (accent);
                g.drawRoundedRectangle (inset, 12.0f, 1.0f);
            }
            else
            {
                g.setFont (g.getCurrentFont().withHeight (19.0f));
                g.setColour (juce::Colours::white);
            }

            drawIcon (t0 + 23.0f);
            g.setFont (g.getCurrentFont().withHeight (17.0f));
            g.drawText (text, juce::Rectangle<float> (8.5f, -0.5f, W1, H1), juce::Justification::centredLeft, true);
            break;

        // Back buttons put the icon at x = 5 and the text at x = 22.5, which is the icon's right
        // edge (5 + 10) plus a gap.
        case DrawableButtonKind::backButton:
            g.setFont (g.getCurrentFont().withHeight (19.0f));
            g.setColour (juce::Colours::white);
            drawIcon (5.0f);
            g.drawText (text, juce::Rectangle<float> (22.5f, 0.5f, W1, H1), juce::Justification::centredLeft, true);
            break;

        // The active state swaps both the fill (accent or tile) and the text colour (black or
        // white).
        case DrawableButtonKind::filled:
            g.setColour (active ? accent : juce::Colour (tileColour));
            g.fillRoundedRectangle (inset, 6.0f);
            g.setColour (active ? juce::Colours::black : juce::Colours::white);
            drawBlock (19.0f, true);
            break;

        // The generated-chords button when inactive: black fill, grey border and lilac text. Its
        // active form below inverts this to a lilac fill with black text.
        case DrawableButtonKind::filledBlack:
            g.setColour (juce::Colours::black);
            g.fillRoundedRectangle (inset, 12.0f);
            g.setColour (grey);
            g.drawRoundedRectangle (inset, 12.0f, 1.0f);
            g.setColour (lilac);
            drawBlock (20.0f, false);
            break;

        case DrawableButtonKind::filledBlue:
            g.setColour (lilac);
            g.fillRoundedRectangle (inset, 12.0f);
            g.setColour (juce::Colours::black);
            drawBlock (20.0f, false);
            break;
    }
}

//==============================================================================
void CustomLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    const auto id = editor.getComponentID();
    const juce::Rectangle<float> whole (0.0f, 0.0f, (float) width, (float) height);

    // Only these three editor ids get a background; any other editor has none painted here.
    if (id == "userPrompt")
    {
        g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
        g.fillRoundedRectangle (whole, 4.0f);
    }
    else if (id == "emailEditor" || id == "passwordEditor")
    {
        g.setColour (panel);
        g.fillRoundedRectangle (whole, 5.0f);
    }
}

void CustomLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    const auto id = editor.getComponentID();
    const auto w = (float) width;
    const auto h = (float) height;

    // Email and password fields get the same outline whether focused, disabled or not.
    if (id == "emailEditor" || id == "passwordEditor")
    {
        g.setColour (juce::Colour (fieldOutlineColour));
        g.drawRoundedRectangle ({ 0.5f, 0.5f, nonNegative (w - 1.0f), nonNegative (h - 1.0f) }, 5.0f, 1.0f);
        return;
    }

    // Editors other than the prompt and the two login fields get no outline.
    if (id != "userPrompt")
        return;

    juce::Colour colour;

    // Disabled is checked before focus, so a disabled editor that still holds focus gets the
    // half-opacity outline. The enabled, unfocused case also draws the translated hint at (10, 10)
    // in half-opacity text colour.
    if (! editor.isEnabled())
    {
        colour = halveOpacity (editor.findColour (juce::TextEditor::outlineColourId));
    }
    else if (editor.hasKeyboardFocus (false))
    {
        colour = editor.findColour (juce::TextEditor::focusedOutlineColourId);
    }
    else
    {
        g.setColour (halveOpacity (editor.findColour (juce::TextEditor::textColourId)));
        g.setFont (editor.getFont());
        g.drawText (TRANS (tolvo::texts::typeSomething),
                    juce::Rectangle<float> (10.0f, 10.0f, nonNegative (w - 10.0f), nonNegative (h - 10.0f)),
                    juce::Justification::topLeft, true);
        colour = editor.findColour (juce::TextEditor::outlineColourId);
    }

    g.setColour (colour);
    g.drawRoundedRectangle ({ 0.5f, 0.5f, w - 1.0f, h - 1.0f }, 4.0f, 1.0f);
}

//==============================================================================
void CustomLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // A panel fill with a 1-pixel white frame around the whole menu.
    g.fillAll (panel);
    g.setColour (juce::Colours::white);
    g.drawRect (0, 0, width, height, 1);
}

void CustomLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                           bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool,
                                           const juce::String& text, const juce::String&,
                                           const juce::Drawable* icon, const juce::Colour* textColour)
{
    const auto x = area.getX();
    const auto y = area.getY();
    const auto aw = area.getWidth();
    const auto ah = area.getHeight();

    if (isSeparator)
    {
        // The line sits just above the middle row. For example, ah = 10 gives k = 4 and a 1-pixel
        // line at y + 4; ah = 0 gives a zero-height fill that draws nothing.
        const auto hh = juce::jmax (0, ah);
        const auto k = juce::jmin (hh, (int) std::trunc (hh * 0.5 - 0.5));
        g.setColour (juce::Colour (0x33000000));
        g.fillRect (x + 5, y + k, juce::jmax (0, aw - 10), juce::jmin (1, hh - k));
        return;
    }

    // The item's own colour is used when given, and white otherwise; highlighting then forces
    // black text on a lilac row.
    auto colour = textColour != nullptr ? *textColour : juce::Colours::white;

    if (isHighlighted)
    {
        g.setColour (lilac);
        g.fillRect (area);
        colour = juce::Colours::black;
    }

    // An inactive item draws its tick and text at opacity 0.3 (whatever the item
    // colour's own alpha), its icon at full opacity.
    if (! isActive)
        colour = colour.withAlpha (0.3f);

    g.setFont (getPopupMenuFont());

    // The left column is 1.25 times the row height, capped at the row width. For example, ah = 24
    // gives c = 30 and a 24 by 18 icon box inset by 3.
    const auto c = juce::jmin (aw, (5 * ah) / 4);
    const juce::Rectangle<float> iconBox ((float) x + 3.0f, (float) y + 3.0f,
                                          (float) juce::jmax (0, c - 6), (float) juce::jmax (0, ah - 6));

    if (icon != nullptr)
    {
        // onlyReduceInSize keeps a small icon at its own size instead of scaling it up to the box.
        icon->drawWithin (g, iconBox, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    }
    else if (isTicked)
    {
        // A tick is drawn only when there is no icon, scaled to fit the same box in the item
        // colour.
        const auto tick = getTickShape (1.0f);
        g.setColour (colour);
        g.fillPath (tick, tick.getTransformToScaleToFit (iconBox, true));
    }

    g.setColour (colour);

    // With no icon or tick, the text is indented 10 past the empty column and loses 20 of width.
    // For example, aw = 200 and ah = 24 give text from x + 40 that is 150 wide.
    if (icon != nullptr || isTicked)
        g.drawText (text, juce::Rectangle<int> (x + c, y, juce::jmax (0, aw - c), juce::jmax (0, ah)),
                    juce::Justification::centredLeft, true);
    else
        g.drawText (text, juce::Rectangle<int> (x + c + 10, y, juce::jmax (0, aw - c - 20), juce::jmax (0, ah)),
                    juce::Justification::centredLeft, true);
}

juce::Font CustomLookAndFeel::getPopupMenuFont()
{
    // Also used for the item text in drawPopupMenuItem.
    return juce::Font (19.0f);
}

//==============================================================================
void CustomLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto bw = (float) width;
    const auto bh = (float) height;

    g.setColour (panel);
    // Fills the whole box, then strokes a 1-pixel grey border on the half-pixel inset.
    g.fillRoundedRectangle ({ 0.0f, 0.0f, bw, bh }, 4.0f);
    g.setColour (grey);
    g.drawRoundedRectangle ({ 0.5f, 0.5f, nonNegative (bw - 1.0f), nonNegative (bh - 1.0f) }, 4.0f, 1.0f);

    // Integer division puts the chevron's middle on a whole row; for example, height 31 gives m =
    // 15. The chevron is 14 wide, with its tip at bw - 20, 5 pixels below its ends.
    const auto m = (float) (height / 2);
    juce::Path arrow;
    arrow.startNewSubPath (bw - 27.0f, m - 2.0f);
    arrow.lineTo (bw - 20.0f, m + 3.0f);
    arrow.lineTo (bw - 13.0f, m - 2.0f);
    // Grey for a disabled box, white otherwise.
    g.setColour (box.isEnabled() ? juce::Colours::white : juce::Colour (0xFF808080));
    g.strokePath (arrow, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

//==============================================================================
void CustomLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                          float p, float a0, float a1, juce::Slider& slider)
{
    // Half the smaller side minus 4, using integer division; for example, width 101 and height 80
    // give min(50, 40) - 4 = 36.
    const auto r = (float) (juce::jmin (width / 2, height / 2) - 4);
    const auto cx = (float) x + (float) width * 0.5f;
    const auto cy = (float) y + (float) height * 0.5f;
    // Linear interpolation between the start and end angles; for example, p = 0.5 with a0 = -2.5
    // and a1 = 2.5 gives 0.
    const auto a = a0 + p * (a1 - a0);

    // The knob is a circle 6 pixels inside radius r.
    const juce::Rectangle<float> knob (cx - r + 6.0f, cy - r + 6.0f, 2.0f * r - 12.0f, 2.0f * r - 12.0f);
    g.setColour (juce::Colour (tileColour));
    g.fillEllipse (knob);
    g.setColour (grey);
    g.drawEllipse (knob, 1.0f);

    // The arc is 10% of r thick, centred so its outer edge touches r; for example, r = 36 gives lw
    // = 3.6 and ar = 34.2.
    const auto lw = r * 0.1f;
    const auto ar = r - lw * 0.5f;
    // Both the track and the value arc drop to alpha 0x80 when the slider is disabled.
    const juce::uint8 arcAlpha = slider.isEnabled() ? 0xFF : 0x80;
    const juce::PathStrokeType stroke (lw, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (cx, cy, ar, ar, 0.0f, a0, a1, true);
    g.setColour (juce::Colour (tileColour).withAlpha (arcAlpha));
    g.strokePath (track, stroke);

    juce::Path value;
    value.addCentredArc (cx, cy, ar, ar, 0.0f, a0, a, true);
    g.setColour (slider.findColour (juce::Slider::rotarySliderFillColourId).withAlpha (arcAlpha));
    g.strokePath (value, stroke);

    juce::Path pointer;
    // Before rotation the pointer is a 2-pixel bar pointing up from r - 10 out toward the centre,
    // ar * 0.3 long. It is rotated by a and then moved to the centre; for example, r = 36 gives a
    // bar from -26 to about -15.7.
    pointer.addRectangle (-1.0f, -(r - 10.0f), 2.0f, ar * 0.3f);
    g.setColour (accent);
    g.fillPath (pointer, juce::AffineTransform::rotation (a).translated (cx, cy));
}

//==============================================================================
void CustomLookAndFeel::drawGroupComponentOutline (juce::Graphics& g, int w, int h, const juce::String&,
                                                   const juce::Justification&, juce::GroupComponent& group)
{
    // Uses the group's own outline colour only when one was set on it; otherwise the tile colour.
    const auto outline = group.isColourSpecified (juce::GroupComponent::outlineColourId)
                             ? group.findColour (juce::GroupComponent::outlineColourId)
                             : juce::Colour (tileColour);
    g.setColour (outline);
    g.drawRoundedRectangle ({ 0.5f, 0.5f, (float) w - 1.0f, (float) h - 1.0f }, 10.0f, 1.0f);

    // The fill sits 1 pixel inside the outline. Only groups whose groupType is "filledGroup" get
    // an ink fill; others are filled with transparent black, which leaves them visually unchanged.
    g.setColour (isPropertyText (group, "groupType", "filledGroup") ? ink : juce::Colours::transparentBlack);
    g.fillRoundedRectangle ({ 1.0f, 1.0f, (float) w - 2.0f, (float) h - 2.0f }, 10.0f);
}
