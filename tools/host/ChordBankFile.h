// Read-only view of the session history in the plug-in's per-user data file,
// so the host can name the chords it hears and pick a bank reference.
#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <optional>
#include <vector>

namespace tolvo::host
{
struct HistoryChord
{
    juce::String name;
    std::vector<int> notes;
};

struct HistoryBank
{
    int statusCode = 0;
    juce::String name;
    std::vector<HistoryChord> chords;
    std::array<int, 128> triggerMap {};

    /** The chord that key plays, or nullptr. */
    const HistoryChord* chordForKey (int key) const noexcept;

    /** Keys that play a chord, ascending. */
    std::vector<int> mappedKeys() const;
};

struct ChordBankFile
{
    /** Where the plug-in keeps its data file for this user: the per-user
        application-data folder ($XDG_CONFIG_HOME or ~/.config), "orva-tolvo/data.json". */
    static juce::File defaultLocation();

    /** The history entries of the file, oldest first; empty when there is no readable file. */
    static std::vector<HistoryBank> readHistory (const juce::File& dataFile);

    /** Index of the newest entry with result code 0, if any. */
    static std::optional<size_t> newestSuccessfulIndex (const std::vector<HistoryBank>& history);
};

/** "C3" for 60, "F#2" for 54: the octave numbers of the editor's keyboards. */
juce::String noteName (int noteNumber);
} // namespace tolvo::host
