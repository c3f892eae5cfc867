// The language table and the embedded translation files: their exact layout,
// that each translates every interface text, and installing them into JUCE's
// translation lookup.
#include "core/LanguageInfo.h"
#include "core/UiTexts.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace
{
// Holds the two header lines expected at the top of one language's translation file.
struct ExpectedHeader
{
    const char* code;
    const char* languageLine;
    const char* countriesLine;
};

// Lists nine rows, one for every language except English, which has no file.
const ExpectedHeader expectedHeaders[] {
    { "es", "language: Spanish", "countries: mx es" },
    { "pt", "language: Portuguese", "countries: pt br" },
    { "de", "language: German", "countries: de at" },
    { "hi", "language: Hindi", "countries: in" },
    { "kr", "language: Korean", "countries: kr" },
    { "jp", "language: Japanese", "countries: jp" },
    { "fr", "language: French", "countries: fr" },
    { "it", "language: Italian", "countries: it" },
    { "ru", "language: Russian", "countries: ru by kz" },
};

// Words that the language itself writes the same way as English.
const std::set<std::pair<juce::String, juce::String>> sameAsEnglish {
    { "de", "Credits" },
    { "de", "Feedback" },
    { "de", "Support" },
    { "de", "Version" },
    { "fr", "Version" },
    { "it", "Password" },
};

// Writes a text the way the files quote it: a double quote becomes \" and a newline becomes \n. So
// a"b becomes a\"b, which lets entry prefixes be matched directly.
juce::String escaped (const juce::String& text)
{
    return text.replace ("\"", "\\\"").replace ("\n", "\\n");
}

// Decodes exactly translationSize bytes of the embedded data as UTF-8.
juce::String embeddedText (const LanguageInfo& row)
{
    return juce::String::fromUTF8 (row.translationData, row.translationSize);
}

// The destructor clears the installed mappings, so a failed assertion cannot leave a translation
// active for later tests.
struct ScopedNoTranslation
{
    ~ScopedNoTranslation() { juce::LocalisedStrings::setCurrentMappings (nullptr); }
};
} // namespace

TEST (Languages, TableHasTheTenLanguagesInMenuOrder)
{
    // There are ten rows, and the index order here is the menu order.
    const std::pair<const char*, const char*> expected[] {
        { "English", "en" },
        { "Español", "es" },
        { "Português", "pt" },
        { "Deutsch", "de" },
        { "हिंदी", "hi" },
        { "한국어", "kr" },
        { "日本語", "jp" },
        { "Français", "fr" },
        { "Italiano", "it" },
        { "Русский", "ru" },
    };
    ASSERT_EQ (availableLanguages.size(), std::size (expected));

    for (size_t i = 0; i < availableLanguages.size(); ++i)
    {
        const auto& row = availableLanguages[i];
        EXPECT_EQ (row.displayName, juce::String::fromUTF8 (expected[i].first)) << i;
        EXPECT_EQ (row.code, expected[i].second) << i;
        // findByCode must return the address of the table row itself.
        EXPECT_EQ (LanguageInfo::findByCode (row.code), &row);

        const bool isEnglish = row.code == "en";
        // English is the only row with no embedded data and a size of zero.
        EXPECT_EQ (row.translationData == nullptr, isEnglish) << row.code;
        EXPECT_EQ (row.translationSize == 0, isEnglish) << row.code;
    }
}

TEST (Languages, CodesMatchExactlyOnly)
{
    // Lookup is exact. Other common codes, a different case, a trailing space, the empty string
    // and a full name all find nothing.
    for (const char* code : { "ko", "ja", "EN", "De", "de ", "", "english" })
        EXPECT_EQ (LanguageInfo::findByCode (code), nullptr) << code;
}

TEST (Languages, UiTextsAreDistinctEvenIgnoringCase)
{
    // Two texts differing only in case would collapse into one entry here. That matters because
    // lookups ignore case.
    std::set<juce::String> lowered;
    for (const char* text : tolvo::texts::all)
        lowered.insert (juce::String (text).toLowerCase());

    EXPECT_EQ (lowered.size(), tolvo::texts::all.size());
}

TEST (Languages, TranslationFilesHaveTheExactLayout)
{
    for (const auto& header : expectedHeaders)
    {
        SCOPED_TRACE (header.code);
        const auto* row = LanguageInfo::findByCode (header.code);
        ASSERT_NE (row, nullptr);
        // At least four bytes are required, so the three-byte check below stays in range.
        ASSERT_GT (row->translationSize, 3);

        const auto* bytes = reinterpret_cast<const unsigned char*> (row->translationData);
        // A UTF-8 byte-order mark is the bytes EF BB BF at the start of the file.
        EXPECT_FALSE (bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf) << "byte-order mark";
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (row->translationData, row->translationSize));

        const auto text = embeddedText (*row);
        EXPECT_FALSE (text.endsWith ("\n") || text.endsWith ("\r")) << "line break after the last entry";

        // Splitting on LF alone leaves each line's CR in place, so the loop below can check it.
        auto lines = juce::StringArray::fromTokens (text, "\n", "");
        for (auto& line : lines)
        {
            // Every line but the last ends in CR LF; no lone CR or LF anywhere.
            if (&line != &lines.getReference (lines.size() - 1))
            {
                // Every line but the last must end in CR, which is then dropped. Any CR still in
                // the line after that is a lone one.
                ASSERT_TRUE (line.endsWith ("\r")) << line;
                line = line.dropLastCharacters (1);
            }
            EXPECT_FALSE (line.containsChar ('\r')) << line;
        }

        // The file holds three header lines (language, countries, blank), then one entry per
        // interface text in the same order.
        ASSERT_EQ (lines.size(), 3 + (int) tolvo::texts::all.size());
        EXPECT_EQ (lines[0], header.languageLine);
        EXPECT_EQ (lines[1], header.countriesLine);
        EXPECT_EQ (lines[2], "");

        for (size_t i = 0; i < tolvo::texts::all.size(); ++i)
        {
            const auto& line = lines[(int) i + 3];
            // Each entry reads "English" = "translation". Requiring more than prefix plus one
            // character, ending in a quote, means the translation is not empty.
            const auto prefix = "\"" + escaped (tolvo::texts::all[i]) + "\" = \"";
            EXPECT_TRUE (line.startsWith (prefix)) << "entry " << i << ": " << line;
            EXPECT_TRUE (line.endsWith ("\"") && line.length() > prefix.length() + 1) << line;
        }
    }
}

TEST (Languages, EveryFileTranslatesEveryText)
{
    for (const auto& header : expectedHeaders)
    {
        SCOPED_TRACE (header.code);
        // The mapping count must equal the number of texts, so a file can have neither extra
        // entries nor missing ones.
        const auto translation = LanguageInfo::findByCode (header.code)->createTranslation();
        ASSERT_NE (translation, nullptr);
        EXPECT_EQ (translation->getMappings().size(), (int) tolvo::texts::all.size());
        EXPECT_EQ ("language: " + translation->getLanguageName(), header.languageLine);

        for (const char* english : tolvo::texts::all)
        {
            const auto translated = translation->translate (english, {});
            EXPECT_TRUE (translated.isNotEmpty()) << english;
            EXPECT_FALSE (translated.trim().isEmpty()) << english;

            // A translation may equal the English text only for the pairs listed in sameAsEnglish.
            const bool same = sameAsEnglish.count ({ header.code, english }) > 0;
            EXPECT_EQ (translated == juce::String (english), same) << english << " -> " << translated;

            // Line breaks, the trailing space and the product name survive translation.
            const juce::String source (english);
            EXPECT_EQ (translated.containsChar ('\n'), source.containsChar ('\n')) << english;
            EXPECT_EQ (translated.endsWithChar (' '), source.endsWithChar (' ')) << english;
            for (const char* productName : { "Orva", "Tolvo" })
                EXPECT_EQ (translated.contains (productName), source.contains (productName)) << english;
        }
    }
}

TEST (Languages, NewSessionExampleHasThreeQuotedPromptsOnTwoLines)
{
    // Six quote characters mean three quoted prompts, and one newline splits them over two lines.
    const juce::String example (tolvo::texts::newSessionExample);
    EXPECT_TRUE (example.startsWith ("Example: \""));
    EXPECT_TRUE (example.endsWith ("\",\n\"Pop chord progressions in the key of C major\""));
    EXPECT_EQ (example.retainCharacters ("\"").length(), 6);
    EXPECT_EQ (example.retainCharacters ("\n").length(), 1);
    EXPECT_TRUE (example.contains (".\", \"")) << "the first prompt ends with a full stop";
    EXPECT_TRUE (example.containsIgnoreCase ("neo-soul"));
    EXPECT_TRUE (example.containsIgnoreCase ("jazz"));
}

TEST (Languages, InstallingGermanThenEnglishSwitchesTheLookup)
{
    ScopedNoTranslation cleanup;

    // After installing German, TRANS returns German text, including for a multi-line text that
    // ends in a space.
    EXPECT_TRUE (LanguageInfo::installTranslation ("de"));
    EXPECT_EQ (TRANS ("Settings"), "Einstellungen");
    EXPECT_EQ (juce::translate (juce::String (tolvo::texts::loginGreeting)),
               juce::String::fromUTF8 ("Verwirkliche deine nächste große Idee mit Tolvo und KI. \nMelde dich an, um loszulegen."));
    // The modify panel writes its title in lower case; keys are looked up ignoring case.
    EXPECT_EQ (TRANS ("Modify chords:"), juce::String::fromUTF8 ("Akkorde ändern:"));

    // A code without a row leaves the installed translation alone.
    EXPECT_FALSE (LanguageInfo::installTranslation ("ko"));
    EXPECT_FALSE (LanguageInfo::installTranslation ("ja"));
    EXPECT_EQ (TRANS ("Settings"), "Einstellungen");

    // Installing English clears the mappings to null instead of installing an English table.
    EXPECT_TRUE (LanguageInfo::installTranslation ("en"));
    EXPECT_EQ (juce::LocalisedStrings::getCurrentMappings(), nullptr);
    EXPECT_EQ (TRANS ("Settings"), "Settings");
}

TEST (Languages, TextsNoTranslationListsStayEnglish)
{
    ScopedNoTranslation cleanup;

    // Every row, English included, must install. Only English leaves no mappings in place.
    for (const auto& row : availableLanguages)
    {
        ASSERT_TRUE (LanguageInfo::installTranslation (row.code));
        EXPECT_EQ (row.code == "en", juce::LocalisedStrings::getCurrentMappings() == nullptr) << row.code;

        // These three texts appear in no file, so TRANS returns them unchanged in every language.
        for (const char* untranslated : { "Chord modification examples", "Orva Discord", "Select Model" })
            EXPECT_EQ (TRANS (untranslated), untranslated) << row.code;

        // Every language but English must translate Settings.
        EXPECT_EQ (TRANS ("Settings") == "Settings", row.code == "en") << row.code;
    }
}
