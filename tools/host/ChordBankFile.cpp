/*
 * Reads the history array of the plug-in's data file into banks. Each bank holds its chords and a
 * 128-slot map from MIDI key to chord index, where -1 means unmapped. The bank answers key lookups
 * and lists its mapped keys. The file helpers find the data file, parse it and pick the newest
 * entry with status code 0.
 */
#include "tools/host/ChordBankFile.h"

#include "core/JsonValues.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdlib>

namespace tolvo::host
{
const HistoryChord* HistoryBank::chordForKey (int key) const noexcept
{
    // Keys outside the MIDI range 0–127 would index past the 128-slot map.
    if (key < 0 || key > 127)
        return nullptr;

    const auto index = triggerMap[(size_t) key];
    // Indices from the file are not checked against the chord count when parsing. An entry
    // pointing past the chord list therefore yields nullptr here.
    return index >= 0 && index < (int) chords.size() ? &chords[(size_t) index] : nullptr;
}

std::vector<int> HistoryBank::mappedKeys() const
{
    std::vector<int> keys;

    for (int key = 0; key < 128; ++key)
        if (chordForKey (key) != nullptr)
            keys.push_back (key);

    return keys;
}

juce::File ChordBankFile::defaultLocation()
{
    // JUCE's application-data folder on Linux ignores $XDG_CONFIG_HOME; the
    // plug-in honours an absolute one, so the host does the same.
    auto root = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);

    if (const char* xdg = std::getenv ("XDG_CONFIG_HOME"))
        if (const auto path = juce::String (juce::CharPointer_UTF8 (xdg)); juce::File::isAbsolutePath (path))
            root = juce::File (path);

    return root.getChildFile ("orva-tolvo").getChildFile ("data.json");
}

std::vector<HistoryBank> ChordBankFile::readHistory (const juce::File& dataFile)
{
    std::vector<HistoryBank> history;

    if (! dataFile.existsAsFile())
        return history;

    const auto root = tolvo::json::parse (dataFile.loadFileAsString());

    if (const auto* entries = root["chordBankHistory"].getArray())
    {
        for (const auto& entry : *entries)
        {
            if (! entry.isObject())
                continue;

            HistoryBank bank;
            // The {} initialiser fills zeros, which would map every key to chord 0, so unmapped
            // keys are reset to -1 first.
            bank.triggerMap.fill (-1);
            bank.statusCode = (int) entry["statusCode"];

            const auto& chords = entry["chords"];
            bank.name = chords["name"].toString();

            if (const auto* chordList = chords["chords"].getArray())
            {
                for (const auto& chord : *chordList)
                {
                    HistoryChord parsed { chord["name"].toString(), {} };

                    if (const auto* notes = chord["notes"].getArray())
                        for (const auto& note : *notes)
                            parsed.notes.push_back ((int) note);

                    bank.chords.push_back (std::move (parsed));
                }
            }

            if (auto* map = chords["triggerMap"].getDynamicObject())
            {
                for (const auto& member : map->getProperties())
                {
                    // Member names are key numbers as text, so "60": 3 maps key 60 to chord 3.
                    // Out-of-range keys and negative indices are dropped.
                    const auto key = member.name.toString().getIntValue();
                    const auto index = (int) member.value;

                    if (key >= 0 && key < 128 && index >= 0)
                        bank.triggerMap[(size_t) key] = index;
                }
            }

            history.push_back (std::move (bank));
        }
    }

    return history;
}

std::optional<size_t> ChordBankFile::newestSuccessfulIndex (const std::vector<HistoryBank>& history)
{
    // Counts down from size to 1 and reads i - 1, so the unsigned index never wraps below zero.
    // With three entries it checks indices 2, 1, 0.
    for (auto i = history.size(); i > 0; --i)
        if (history[i - 1].statusCode == 0)
            return i - 1;

    return std::nullopt;
}

juce::String noteName (int noteNumber)
{
    // Sharps, octave included and middle C in octave 3, so 60 gives "C3".
    return juce::MidiMessage::getMidiNoteName (noteNumber, true, true, 3);
}
} // namespace tolvo::host
