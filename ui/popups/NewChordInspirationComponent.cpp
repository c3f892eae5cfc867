#include "ui/popups/NewChordInspirationComponent.h"

#include "core/UiTexts.h"

namespace
{
constexpr int promptHeights[] = { 20, 20, 20, 20, 20, 60, 60, 60, 60 };
} // namespace

const std::array<juce::String, 9>& NewChordInspirationComponent::examplePrompts()
{
    static const std::array<juce::String, 9> prompts {
        juce::String ("\"Give me some jazz chords inspired by a legendary bebop pianist.\""),
        juce::String ("\"Please provide a few common chord progressions used in pop music.\""),
        juce::String ("\"Can you suggest some chords for a mellow R&B song?\""),
        juce::String ("\"I'm looking for interesting chords used in electronic music.\""),
        juce::String ("\"Please give me some chords often used in folk music.\""),
        juce::String ("\"I want some complex jazz chords inspired by the styles of two great modal-era pianists. "
                      "Please include chords with extended harmony, such as 9ths, 11ths, and 13ths.\""),
        juce::String ("\"Show me interesting chord progressions used in Neo-Soul music, inspired by two celebrated "
                      "singers of the style. Include chords with more than 4 notes with appropriate octave placements\""),
        juce::String ("\"Can you provide some chords and progressions commonly used in \n"
                      "Bossa Nova, inspired by two of the style's best-loved composers?\""),
        juce::String ("\"Let's explore chords used in Ambient music, inspired by two pioneering artists of the style. "
                      "Give me some open-voiced chords and progressions that create a sense of space and atmosphere. \""),
    };
    return prompts;
}

NewChordInspirationComponent::NewChordInspirationComponent()
{
    addPopupLabel (titleLabel, juce::translate (tolvo::texts::exampleChordPrompts), 20.0f, juce::Colour (0xFFF9CC04), false);

    for (size_t i = 0; i < exampleEditors.size(); ++i)
        setupReadOnlyEditor (exampleEditors[i], examplePrompts()[i], juce::Font (19.0f));

    addPopupButton (dismissButton, juce::translate (tolvo::texts::gotIt), "dismissButton", [this] { requestClose(); });
}

NewChordInspirationComponent::~NewChordInspirationComponent() = default;

void NewChordInspirationComponent::paint (juce::Graphics& g)
{
    paintBlackPanel (g, getWidth(), getHeight());
}

void NewChordInspirationComponent::resized()
{
    const auto area = getLocalBounds().reduced (30, 30);
    const int aw = area.getWidth();
    const int ah = area.getHeight();

    titleLabel.setBounds (area.getX(), area.getY(), aw, juce::jmin (30, ah));

    int bottom = titleLabel.getBottom();
    for (size_t i = 0; i < exampleEditors.size(); ++i)
    {
        exampleEditors[i].setBounds (titleLabel.getX() + 10, bottom + 15, aw, promptHeights[i]);
        bottom = exampleEditors[i].getBottom();
    }

    dismissButton.setBounds (titleLabel.getX(), bottom + 25, aw, 38);
}
