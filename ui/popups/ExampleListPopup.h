// The frame both example popups share: a title, a column of example texts and
// a "Got it!" button.
#pragma once

#include "core/UiTexts.h"
#include "ui/popups/PopupComponent.h"

#include <array>

//==============================================================================
/** A popup that lists numExamples example texts under an accent title, each in
    a read-only editor of its own fixed height, with a "Got it!" button below
    them that asks to close. The examples are shown as given (not translated). */
template <size_t numExamples>
class ExampleListPopup : public PopupComponent
{
public:
    ~ExampleListPopup() override = default;

    void paint (juce::Graphics& g) override
    {
        paintBlackPanel (g, getWidth(), getHeight());
    }

    void resized() override
    {
        const auto area = getLocalBounds().reduced (30, 30);
        const int aw = area.getWidth();
        const int ah = area.getHeight();

        titleLabel.setBounds (area.getX(), area.getY(), aw, juce::jmin (30, ah));

        int bottom = titleLabel.getBottom();
        for (size_t i = 0; i < exampleEditors.size(); ++i)
        {
            exampleEditors[i].setBounds (titleLabel.getX() + 10, bottom + 15, aw, editorHeights[i]);
            bottom = exampleEditors[i].getBottom();
        }

        dismissButton.setBounds (titleLabel.getX(), bottom + 25, aw, 38);
    }

    juce::Label titleLabel;
    std::array<juce::TextEditor, numExamples> exampleEditors;
    juce::TextButton dismissButton;

protected:
    /** Adds the title, the examples and the button, in that order from top to bottom. */
    ExampleListPopup (const juce::String& title,
                      const std::array<juce::String, numExamples>& texts,
                      const std::array<int, numExamples>& heights)
        : editorHeights (heights)
    {
        addPopupLabel (titleLabel, title, 20.0f, juce::Colour (0xFFF9CC04), false);

        for (size_t i = 0; i < exampleEditors.size(); ++i)
            setupReadOnlyEditor (exampleEditors[i], texts[i], juce::Font (19.0f));

        addPopupButton (dismissButton, juce::translate (tolvo::texts::gotIt), "dismissButton", [this] { requestClose(); });
    }

private:
    const std::array<int, numExamples> editorHeights;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExampleListPopup)
};
