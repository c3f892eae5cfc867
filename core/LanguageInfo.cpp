/*
 * Builds the table of interface languages, each paired with its embedded translation text, and
 * makes one of them JUCE's current mappings when looked up by its code. English carries no text,
 * so choosing it clears the mappings.
 */
#include "core/LanguageInfo.h"

#include "BinaryData.h"

namespace
{
LanguageInfo makeRow (const char* utf8DisplayName, const char* code, const char* data, int size)
{
    // The display names are written in their own scripts, so they must be read as UTF-8.
    return { juce::String::fromUTF8 (utf8DisplayName), juce::String (code), data, size };
}
} // namespace

// The order here is the menu order; findByCode returns the first row whose code matches.
const std::array<LanguageInfo, 10> availableLanguages {
    makeRow ("English", "en", nullptr, 0),
    makeRow ("Español", "es", BinaryData::es_txt, BinaryData::es_txtSize),
    makeRow ("Português", "pt", BinaryData::pt_txt, BinaryData::pt_txtSize),
    makeRow ("Deutsch", "de", BinaryData::de_txt, BinaryData::de_txtSize),
    makeRow ("हिंदी", "hi", BinaryData::hi_txt, BinaryData::hi_txtSize),
    makeRow ("한국어", "kr", BinaryData::kr_txt, BinaryData::kr_txtSize),
    makeRow ("日本語", "jp", BinaryData::jp_txt, BinaryData::jp_txtSize),
    makeRow ("Français", "fr", BinaryData::fr_txt, BinaryData::fr_txtSize),
    makeRow ("Italiano", "it", BinaryData::it_txt, BinaryData::it_txtSize),
    makeRow ("Русский", "ru", BinaryData::ru_txt, BinaryData::ru_txtSize),
};

std::unique_ptr<juce::LocalisedStrings> LanguageInfo::createTranslation() const
{
    // A size of zero or less gives no translation even when data is present.
    if (translationData == nullptr || translationSize <= 0)
        return nullptr;

    // fromUTF8 is given the byte count, so the embedded text needs no terminator; true makes key
    // lookup ignore case.
    return std::make_unique<juce::LocalisedStrings> (juce::String::fromUTF8 (translationData, translationSize), true);
}

const LanguageInfo* LanguageInfo::findByCode (const juce::String& code) noexcept
{
    for (const auto& row : availableLanguages)
        if (row.code == code)
            return &row;

    return nullptr;
}

bool LanguageInfo::installTranslation (const juce::String& code)
{
    // An unknown code returns before setCurrentMappings, which takes ownership of the released
    // object (null for English).
    const auto* row = findByCode (code);

    if (row == nullptr)
        return false;

    // English has no text, so installing it clears the mappings and every text shows as written.
    juce::LocalisedStrings::setCurrentMappings (row->createTranslation().release());
    return true;
}
