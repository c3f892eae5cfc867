/*
 * Supplies the nine example prompts and their editor heights to ExampleListPopup, which builds and
 * lays out the popup.
 */
#include "ui/popups/NewChordInspirationComponent.h"

#include "core/UiTexts.h"

namespace
{
// One height per prompt, in the same order: 20 for the five short prompts, 60 for the four longer
// ones. With 15-pixel gaps below a 30-high title at 30, the last editor ends at 535, and the
// button spans 560 to 598, inside the 620-high popup.
constexpr std::array<int, 9> promptHeights { 20, 20, 20, 20, 20, 60, 60, 60, 60 };
} // namespace

const std::array<juce::String, 9>& NewChordInspirationComponent::examplePrompts()
{
    // Built on the first call and kept, so the returned reference stays valid for the program's
    // life.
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
    : ExampleListPopup (juce::translate (tolvo::texts::exampleChordPrompts), examplePrompts(), promptHeights)
{
}

NewChordInspirationComponent::~NewChordInspirationComponent() = default;
