// The base of every popup that the overlay shows: a fixed-size panel with one
// close callback. A popup never removes itself; its closing buttons call
// onClose and the overlay's owner takes the overlay away.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

//==============================================================================
/** A popup of the editor. The overlay creates it, sets its close callback,
    sizes and centres it; the popup only asks to close. Message thread only. */
class PopupComponent : public juce::Component
{
public:
    PopupComponent() = default;
    ~PopupComponent() override = default;

    /** Replaces the close callback. The overlay sets it once for every popup it creates. */
    void setOnClose (std::function<void()> callback);

    /** Calls onClose when one is set; an empty callback makes the request do nothing. */
    void requestClose();

    /** Turns the editor into a static block of wrapped, read-only text without caret
        or scroll bars, and adds it to this popup. The text is not translated. */
    void setupReadOnlyEditor (juce::TextEditor& editor, const juce::String& text, const juce::Font& font);

    /** Fills the inset rectangle of the given size with a black panel of the given
        corner radius and outlines it (no outline for a thickness of 0); nothing is
        painted outside the rounded corners. The popups' own panel is the default. */
    static void paintBlackPanel (juce::Graphics& g, int width, int height, float radius = 20.0f,
                                 juce::Colour outline = juce::Colour (0xFF9F9F9F), float outlineThickness = 1.0f);

    /** Sets up a label as the information popups do: text without notification,
        font, optional text colour and justification; made visible and added. */
    void addPopupLabel (juce::Label& label, const juce::String& text, float fontHeight,
                        std::optional<juce::Colour> colour, bool centred);

    /** Sets up a text button as the information popups do: text, the shared
        look-and-feel, the pointing hand, the component id and the click action. */
    void addPopupButton (juce::TextButton& button, const juce::String& text, const juce::String& componentId,
                         std::function<void()> onClick);

    std::function<void()> onClose;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupComponent)
};
