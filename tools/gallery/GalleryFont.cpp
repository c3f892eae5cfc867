// A gallery shot of the embedded font: one line per interface script, at the
// sizes the screens use, white on the editor's ink.
#include "tools/gallery/Gallery.h"

#include "core/LanguageInfo.h"
#include "ui/style/CustomLookAndFeel.h"

namespace
{
struct FontSample : public juce::Component
{
    // Creates the shared look-and-feel when the component is constructed, rather than during its
    // first paint.
    FontSample() { CustomLookAndFeel::getInstance(); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (CustomLookAndFeel::getInstance().ink);
        g.setColour (juce::Colours::white);

        // Each line is held as UTF-8 bytes and converted with fromUTF8 when it is drawn.
        const char* lines[] = {
            "Latin: Chord Library \xe2\x80\x93 Acorde, Akkord, Accordo, Accord \xc3\xa9\xc3\xa0\xc3\xbc\xc3\xb1\xc3\xa7 C\xe2\x99\xaf F\xe2\x99\xad",
            "Cyrillic: \xd0\x91\xd0\xb8\xd0\xb1\xd0\xbb\xd0\xb8\xd0\xbe\xd1\x82\xd0\xb5\xd0\xba\xd0\xb0 \xd0\xb0\xd0\xba\xd0\xba\xd0\xbe\xd1\x80\xd0\xb4\xd0\xbe\xd0\xb2",
            "Devanagari: \xe0\xa4\xb9\xe0\xa4\xbf\xe0\xa4\x82\xe0\xa4\xa6\xe0\xa5\x80  \xe0\xa4\xa8\xe0\xa4\xae\xe0\xa4\xb8\xe0\xa5\x8d\xe0\xa4\xa4\xe0\xa5\x87  \xe0\xa4\x95\xe0\xa5\x8d\xe0\xa4\xb7  \xe0\xa4\x95\xe0\xa4\xbf",
            "Hangul: \xed\x95\x9c\xea\xb5\xad\xec\x96\xb4 \xec\xbd\x94\xeb\x93\x9c \xeb\x9d\xbc\xec\x9d\xb4\xeb\xb8\x8c\xeb\x9f\xac\xeb\xa6\xac",
            "Japanese: \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xe3\x82\xb3\xe3\x83\xbc\xe3\x83\x89 \xe3\x81\xb2\xe3\x82\x89\xe3\x81\x8c\xe3\x81\xaa",
        };

        // Each line is drawn twice, at 19 and at 28 pixels, and y advances by the height plus 10
        // each time (29, then 38), so a line takes 67 pixels; after five lines y is 10 + 335 =
        // 345, which leaves the names row at 345 to 375 inside the 420-pixel shot.
        int y = 10;
        for (auto* line : lines)
        {
            for (auto height : { 19.0f, 28.0f })
            {
                g.setFont (juce::Font (height));
                // The box is 8 pixels taller than the font, and the final true makes too-wide text
                // end with an ellipsis.
                g.drawText (juce::String::fromUTF8 (line), 10, y, getWidth() - 20, (int) height + 8,
                            juce::Justification::centredLeft, true);
                y += (int) height + 10;
            }
        }

        juce::String names;
        // Every available language's display name goes on one row, separated by three spaces; a
        // row too wide for the shot is cut off with an ellipsis.
        for (const auto& language : availableLanguages)
            names << language.displayName << "   ";

        g.setFont (juce::Font (19.0f));
        g.drawText (names, 10, y, getWidth() - 20, 30, juce::Justification::centredLeft, true);
    }
};

const gallery::Registration reg ([] {
    gallery::add ("font-scripts", 830, 420, [] { return std::make_unique<FontSample>(); });
});
} // namespace
