/*
 * Supplies the eight example prompts and their row heights to the shared example-list popup, which
 * shows them under a fixed title.
 */
#include "ui/popups/ChordInspirationComponent.h"

namespace
{
// One height per example text, in the same order as exampleTexts, since both are passed to the
// popup together; texts that take more lines get larger values, e.g. the two one-line texts get 20
// and the two-line third one gets 40.
constexpr std::array<int, 8> exampleHeights { 20, 20, 40, 60, 60, 55, 60, 60 };
} // namespace

const std::array<juce::String, 8>& ChordInspirationComponent::exampleTexts()
{
    // Built once on the first call and kept for the program's life, so the popup and any other
    // caller read the same array.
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

// The title stays in English in every language.
ChordInspirationComponent::ChordInspirationComponent()
    : ExampleListPopup ("Chord modification examples", exampleTexts(), exampleHeights)
{
}

ChordInspirationComponent::~ChordInspirationComponent() = default;
