// The embedded typeface: it is JUCE's default sans-serif face once the
// look-and-feel exists, and it has a real glyph (not the missing-glyph box)
// for every character the interface shows and every script a user may type.
#include "UiTestSupport.h"

#include "core/LanguageInfo.h"
#include "core/UiTexts.h"
#include "ui/style/EmbeddedFont.h"

#include <cstdio>

using namespace uitest;

namespace
{
class EmbeddedFontTest : public UiTest
{
protected:
    /** The outline JUCE draws for a character: FreeType hands out the face's
        missing-glyph box for a character the face lacks, so comparing with the
        outline of a private-use character finds every gap. */
    static juce::Path outlineOf (juce::Typeface& typeface, juce::juce_wchar c)
    {
        juce::Path p;
        typeface.getOutlineForGlyph ((int) c, p);
        return p;
    }

    static std::string describe (juce::juce_wchar c, const juce::String& where)
    {
        char code[16];
        std::snprintf (code, sizeof (code), "U+%04X", (unsigned) c);
        return std::string (code) + " '" + juce::String::charToString (c).toStdString() + "' (" + where.toStdString() + ")";
    }

    /** Fails naming the first character of text that has no glyph of its own. */
    static void expectCovered (juce::Typeface& typeface, const juce::Path& missing, const juce::String& text,
                               const juce::String& where)
    {
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            if (c < 0x20 || c == 0xFEFF || (c >= 0xFE00 && c <= 0xFE0F))
                continue; // line breaks, byte-order marks and variation selectors draw nothing

            if (outlineOf (typeface, c) == missing)
            {
                ADD_FAILURE() << "no glyph for " << describe (c, where);
                return;
            }
        }
    }

    static juce::String range (juce::juce_wchar first, juce::juce_wchar last)
    {
        juce::String s;
        for (auto c = first; c <= last; ++c)
            s += juce::String::charToString (c);
        return s;
    }
};
} // namespace

TEST_F (EmbeddedFontTest, IsEmbeddedAndIsTheDefaultSansSerifFace)
{
    ASSERT_NE (tolvo::embeddedFont::data(), nullptr);
    EXPECT_GT (tolvo::embeddedFont::size(), 1000000u);

    const auto shared = CustomLookAndFeel::getSharedTypeface();
    ASSERT_NE (shared, nullptr);
    EXPECT_EQ (shared->getName(), "Tolvo Sans");

    // Every font that names no typeface renders in it, also outside the custom look-and-feel.
    EXPECT_EQ (juce::Font (19.0f).getTypefacePtr(), shared);
    EXPECT_EQ (juce::Label().getFont().getTypefacePtr(), shared);

    // A second look-and-feel (as a derived one is) reuses the same face.
    CustomLookAndFeel second;
    EXPECT_EQ (CustomLookAndFeel::getSharedTypeface(), shared);
    EXPECT_EQ (juce::Font (19.0f).getTypefacePtr(), shared);
}

TEST_F (EmbeddedFontTest, CoversEveryTranslationLanguageNameAndScript)
{
    auto typeface = CustomLookAndFeel::getSharedTypeface();
    ASSERT_NE (typeface, nullptr);
    const auto missing = outlineOf (*typeface, 0xF8FF); // private use: never in the face
    ASSERT_FALSE (missing.isEmpty()) << "the missing-glyph box must be visible";

    for (const auto* text : tolvo::texts::all)
        expectCovered (*typeface, missing, juce::String::fromUTF8 (text), "English text");

    for (const auto& language : availableLanguages)
    {
        expectCovered (*typeface, missing, language.displayName, "language name " + language.code);

        if (language.translationData != nullptr)
            expectCovered (*typeface, missing, juce::String::fromUTF8 (language.translationData, language.translationSize),
                           "translation " + language.code);
    }

    expectCovered (*typeface, missing, range (0x21, 0x7E), "Basic Latin");
    expectCovered (*typeface, missing, range (0xC0, 0x17F), "Latin-1 and Latin Extended-A letters");
    expectCovered (*typeface, missing, range (0x410, 0x44F) + juce::String::charToString (0x401) + juce::String::charToString (0x451),
                   "Russian alphabet");
    expectCovered (*typeface, missing, range (0x905, 0x939) + range (0x93E, 0x94D) + range (0x966, 0x96F), "Devanagari");
    expectCovered (*typeface, missing, range (0x3041, 0x3094) + range (0x30A1, 0x30F6) + range (0x30FB, 0x30FC), "kana");
    expectCovered (*typeface, missing, range (0xAC00, 0xD7A3), "Hangul syllables");
    expectCovered (*typeface, missing, range (0x3131, 0x318E), "Hangul letters");
    expectCovered (*typeface, missing, range (0x4E00, 0x9FA5), "CJK unified ideographs");
    expectCovered (*typeface, missing, juce::String::fromUTF8 ("\xe2\x80\xa2\xe2\x80\xa6\xe2\x80\x9c\xe2\x80\x9d\xe2\x99\xaf\xe2\x99\xad"),
                   "bullet, ellipsis, quotes, sharp and flat");
}
