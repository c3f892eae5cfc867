// Pitch spelling, keys, modes and chord qualities for the stand-in chord
// service: the small amount of music theory that chord writing needs to name
// chords properly and to read keys and chords out of prompts.
#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <optional>
#include <vector>

namespace tolvo::standin
{
enum class Mode
{
    major,
    minor,
    dorian,
    phrygian,
    lydian,
    mixolydian,
    locrian,
    harmonicMinor
};

/** The seven pitch classes of a mode, from its tonic (0) upward. */
const std::array<int, 7>& scaleOf (Mode mode) noexcept;

/** True for the modes whose tonic chord is minor or diminished. */
bool isMinorFamily (Mode mode) noexcept;

/** "major", "minor", "dorian" ... */
juce::String modeName (Mode mode);

/** A note name: a letter (0 = C ... 6 = B) and the pitch class it spells. */
struct SpelledPitch
{
    int letter = 0;
    int pitchClass = 0;
};

/** Writes a spelled pitch as text ("F#", "Bb", "Cb"); falls back to a plain
    sharp or flat name when the letter is more than two semitones away. */
juce::String spell (SpelledPitch pitch);

/** The letter's natural pitch class (C 0, D 2, E 4, F 5, G 7, A 9, B 11). */
int naturalPitchClass (int letter) noexcept;

/** Signed distance from a to b in semitones, in -6..5. */
int pitchDistance (int from, int to) noexcept;

/** A key: a spelled tonic and a mode. */
struct Key
{
    SpelledPitch tonic;
    Mode mode = Mode::major;

    /** The letter and pitch class of scale degree d (0-based) of this key. */
    SpelledPitch degree (int d) const noexcept;

    /** "D minor", "F# major". */
    juce::String name() const;

    /** The same key spelled with as few accidentals as possible when the
        given spelling needs double sharps or flats (D# major becomes Eb). */
    Key respelled() const;

    /** The usual spelling of a tonic pitch class in a mode (flats for F, Bb ...). */
    static Key fromPitchClass (int pitchClass, Mode mode);
};

/** Finds a key named in free text: "in D minor", "F# major", "Cm", "key of Bb",
    "E dorian". Returns nothing when the text names no key. */
std::optional<Key> findKeyInText (const juce::String& text);

/** Finds a mode word without a tonic ("in a minor key", "major"). */
std::optional<Mode> findModeInText (const juce::String& text);

/** A chord quality: its symbol as written after the root, and its intervals
    above the root in semitones (extensions above the octave). */
struct Quality
{
    const char* symbol;
    std::vector<int> intervals;
};

/** The quality with this symbol, or nullptr. */
const Quality* findQuality (const juce::String& symbol);

/** Every quality the writer knows, the plain major triad first. */
const std::vector<Quality>& allQualities();

/** A chord name taken apart: root, quality and an optional bass note. */
struct ParsedChordName
{
    SpelledPitch root;
    const Quality* quality = nullptr;
    std::optional<SpelledPitch> bass;
};

/** Reads "Dm9", "G13", "Cmaj7/E", "F#m7b5"; nothing for text that is not a chord name. */
std::optional<ParsedChordName> parseChordName (const juce::String& name);

/** Names a set of MIDI notes: the root pitch class and quality whose pitch
    classes equal the notes' (the lowest note's pitch class preferred as root). */
std::optional<std::pair<int, const Quality*>> identifyChord (const std::vector<int>& notes);
} // namespace tolvo::standin
