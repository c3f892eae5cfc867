// The fixed table of user-interface languages and the embedded translation
// texts behind them, with the means to make one of them JUCE's current
// translation.
#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <memory>

/** One row of the language table: a language as the settings menu lists it, and its embedded translation. */
struct LanguageInfo
{
    /** The language's own name in its own script; never translated. */
    juce::String displayName;

    /** The code that selects the row and is stored as the user's language (compared exactly). */
    juce::String code;

    /** The embedded translation text (UTF-8, no terminator counted), or nullptr for English. */
    const char* translationData = nullptr;

    /** Length of translationData in bytes; 0 when there is none. */
    int translationSize = 0;

    /** Builds the row's translation (keys looked up ignoring case); nullptr when the row has no text. */
    std::unique_ptr<juce::LocalisedStrings> createTranslation() const;

    /** The row whose code equals code exactly (case and all), or nullptr. */
    static const LanguageInfo* findByCode (const juce::String& code) noexcept;

    /** Makes code's translation JUCE's current mappings. "en" removes any installed translation;
        a code that has no row leaves the current mappings untouched and returns false. */
    static bool installTranslation (const juce::String& code);
};

/** The interface languages, in the order of the settings menu; English first. */
extern const std::array<LanguageInfo, 10> availableLanguages;
