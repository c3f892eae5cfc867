// The editor's single visual style: the palette, the embedded typeface (made
// JUCE's default sans-serif face, so every font of the plug-in renders in it),
// the icons and the drawing of every standard widget the screens use. Screens
// choose a style through component ids, names and string properties only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <optional>

class CustomLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Which of the ten icons; the order of the icons array. */
    enum class Icon
    {
        settings,
        closeWhite,
        closeBlack,
        back,
        favouriteWhite,
        favouriteBlack,
        chordLibrary,
        generatedChordsLilac,
        generatedChordsBlack,
        refresh
    };

    /** The style of a text button, chosen by its component id. */
    enum class TextButtonKind
    {
        underlinedButton,
        roundedFilled,
        startSession
    };

    /** The style of a drawable button, chosen by id and properties. */
    enum class DrawableButtonKind
    {
        noBorder,
        backButton,
        filled,
        filledBlack,
        filledBlue,
        outlined
    };

    CustomLookAndFeel();
    ~CustomLookAndFeel() override;

    /** The shared instance, built on first use (thread-safe) and kept until the plug-in file is unloaded. */
    static CustomLookAndFeel& getInstance();

    /** The process-wide typeface made from the embedded font; nullptr only when no font is embedded. */
    static juce::Typeface::Ptr getSharedTypeface();

    //==============================================================================
    // The palette.
    const juce::Colour ink { 0xFF1A1A1A };
    const juce::Colour panel { 0xFF3F3F3F };
    const juce::Colour grey { 0xFF9F9F9F };
    const juce::Colour accent { 0xFFF9CC04 };
    const juce::Colour lilac { 0xFFA9C1FF };

    /** Colours the style uses beside the palette. */
    static constexpr juce::uint32 tileColour = 0xFF4B4B4B;
    static constexpr juce::uint32 errorTextColour = 0xFFFF6262;
    static constexpr juce::uint32 fieldOutlineColour = 0xFF808080;

    /** The ten icons, parsed from the embedded SVGs; an entry is nullptr when its SVG could not be read. */
    std::array<std::unique_ptr<juce::Drawable>, 10> icons;

    const juce::Drawable* getIcon (Icon which) const noexcept { return icons[(size_t) which].get(); }

    //==============================================================================
    // Style look-ups (exact, case-sensitive), also used by the drawing below.
    static TextButtonKind getTextButtonKind (const juce::String& componentId) noexcept;
    static float getTextButtonRadius (const juce::String& componentId) noexcept;

    /** The kind and icon a drawable button gets from its id and properties. */
    struct DrawableButtonStyle
    {
        DrawableButtonKind kind = DrawableButtonKind::outlined;
        std::optional<Icon> icon;
    };
    static DrawableButtonStyle getDrawableButtonStyle (const juce::Component& button);

    /** The colour with its opacity byte halved (rounded), as disabled texts use. */
    static juce::Colour halveOpacity (juce::Colour colour) noexcept;

    //==============================================================================
    // juce::ScrollBar::LookAndFeelMethods
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;

    // juce::Button::LookAndFeelMethods
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawDrawableButton (juce::Graphics&, juce::DrawableButton&,
                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // juce::TextEditor::LookAndFeelMethods
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    // juce::PopupMenu::LookAndFeelMethods
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;

    // juce::ComboBox::LookAndFeelMethods
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;

    // juce::Slider::LookAndFeelMethods
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider&) override;

    // juce::GroupComponent::LookAndFeelMethods
    void drawGroupComponentOutline (juce::Graphics&, int w, int h, const juce::String& text,
                                    const juce::Justification&, juce::GroupComponent&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel)
};
