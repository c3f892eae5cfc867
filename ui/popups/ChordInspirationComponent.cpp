#include "ui/popups/ChordInspirationComponent.h"

#include "core/UiTexts.h"

namespace
{
constexpr int exampleHeights[] = { 20, 20, 40, 60, 60, 55, 60, 60 };
} // namespace

const std::array<juce::String, 8>& ChordInspirationComponent::exampleTexts()
{
    static const std::array<juce::String, 8> texts {
        juce::String ("- \"Make these chords more complex/simple\""),
        juce::String ("- \"Give me different chord voicings\""),
        juce::String ("- Ask for specific chord progressions or a variety of chord \n"
                      "progressions found in the requested style"),
        juce::String ("- Request specific chord voicings/inversions. Example: \n"
                      "\"...include drop-2 voicings, open voicings, or chords in their first, second, or third inversions.\""),
        juce::String ("- Request chords with specific extensions, alterations, or intervals,\n"
                      "such as chords with 9ths, 11ths, 13ths, or altered 5ths. Example: \n"
                      "\"...include chords with 9th, 11th, and 13th extensions, and altered 5ths where appropriate.\""),
        juce::String ("- Request chords that incorporate modal interchange, borrowed \n"
                      "chords, or secondary dominants. Example: "
                      "\"...include chords borrowed from parallel or relative keys, and secondary dominants to create more tension and resolution.\""),
        juce::String ("- Request chords with a specific rhythmic or harmonic pattern. Example: "
                      "\"...include chords with syncopated rhythms, or chords following a specific harmonic pattern like a descending bass line.\""),
        juce::String ("- Request chords with specific voice leading techniques. Example: \n"
                      "\"...include smooth voice leading or common tone connections between chords to create a cohesive progression.\""),
    };
    return texts;
}

ChordInspirationComponent::ChordInspirationComponent()
{
    // The title stays in English in every language.
    addPopupLabel (titleLabel, "Chord modification examples", 20.0f, juce::Colour (0xFFF9CC04), false);

    for (size_t i = 0; i < exampleEditors.size(); ++i)
        setupReadOnlyEditor (exampleEditors[i], exampleTexts()[i], juce::Font (19.0f));

    addPopupButton (dismissButton, juce::translate (tolvo::texts::gotIt), "dismissButton", [this] { requestClose(); });
}

ChordInspirationComponent::~ChordInspirationComponent() = default;

void ChordInspirationComponent::paint (juce::Graphics& g)
{
    paintBlackPanel (g, getWidth(), getHeight());
}

void ChordInspirationComponent::resized()
{
    const auto area = getLocalBounds().reduced (30, 30);
    const int aw = area.getWidth();
    const int ah = area.getHeight();

    titleLabel.setBounds (area.getX(), area.getY(), aw, juce::jmin (30, ah));

    int bottom = titleLabel.getBottom();
    for (size_t i = 0; i < exampleEditors.size(); ++i)
    {
        exampleEditors[i].setBounds (titleLabel.getX() + 10, bottom + 15, aw, exampleHeights[i]);
        bottom = exampleEditors[i].getBottom();
    }

    dismissButton.setBounds (titleLabel.getX(), bottom + 25, aw, 38);
}
