// The stand-in service's chord writer: turns a prompt into a chord bank with
// a key, a style and a progression, and applies follow-up prompts ("more
// complex", "change the key to Cm", "change the voicings") to a session's
// chords. Everything here is plain data and deterministic for a given seed.
#pragma once

#include "MusicTheory.h"

#include <random>

namespace tolvo::standin
{
/** One chord as the service sends it: a name and its MIDI notes (at most 10, each 0..127). */
struct WrittenChord
{
    juce::String name;
    std::vector<int> notes;
};

enum class Voicing
{
    close,
    drop2,
    spread,
    shell,
    rootless,
    power
};

/** What a chord is, relative to the session's key, so that it can be named,
    voiced, made richer or simpler and moved to another key. */
struct ChordSpec
{
    enum class Family
    {
        major,
        minor,
        dominant,
        alteredDominant,
        halfDiminished,
        diminished,
        minorMajor,
        augmented,
        suspended
    };

    int letterOffset = 0; // root letter, counted from the tonic's letter
    int semitones = 0;    // root pitch class above the tonic
    int degree = -1;      // scale degree 0..6 when the root and family are the key's own, else -1
    Family family = Family::major;
    bool familyForced = false;
    int minLevel = 0;          // a chord that needs at least a seventh (a cadential V7) says so here
    juce::String fixedQuality; // a colour chosen for this chord (sus2, add9, 5...) that overrides the level
    int bassTone = 0;          // index into the chord's intervals of the bass note (0 = root)
    int pedalDegree = -1;      // a scale degree in the bass instead of a chord tone (IV over V)
    juce::String keptName;     // a seeded chord the writer could not read keeps its own name and notes
    std::vector<int> notes;
    bool needsVoicing = true;
};

/** The musical state of one service session. */
struct SessionMusic
{
    Key key;
    int style = 0; // index into the style table
    int level = 0; // 0 triads, 1 sevenths, 2 ninths, 3 elevenths and thirteenths
    Voicing voicing = Voicing::close;
    int registerShift = 0;
    std::vector<ChordSpec> chords;
};

/** The chord writer. Not thread-safe: callers hold one per session under their own lock. */
class ChordWriter
{
public:
    /** The most chords a bank gets, so that every chord keeps a key from the
        highest first key a client may use (81) up to 127. */
    static constexpr int maxChords = 47;
    static constexpr int defaultChords = 8;

    explicit ChordWriter (std::uint32_t seed);

    /** A new session from a prompt; levelBias shifts the style's usual richness (a model's character). */
    SessionMusic generate (const juce::String& prompt, int levelBias, juce::String& description);

    /** A session made from chords a client sent (a pack bank it wants to change). */
    SessionMusic fromChords (const std::vector<WrittenChord>& chords);

    /** Applies a follow-up prompt; returns a short text saying what changed. */
    juce::String modify (SessionMusic& music, const juce::String& prompt);

    /** Names and voices every chord (voicing only those that need it). */
    std::vector<WrittenChord> render (SessionMusic& music) const;

    /** "jazz", "neo-soul" ... */
    static juce::String styleName (int style);
    static int styleIndex (const juce::String& name);

private:
    void writeProgression (SessionMusic& music, int count, bool tonicFirst);
    void applyStyleColours (SessionMusic& music, size_t from);
    void varyRepeats (SessionMusic& music, size_t from);
    void changeKey (SessionMusic& music, Key newKey);
    void setLevel (SessionMusic& music, int level);
    void setInversions (SessionMusic& music, bool smoothBass);
    juce::String reharmonise (SessionMusic& music);
    int chooseCount (const juce::String& prompt, int fallback) const;

    std::mt19937 random;
};
} // namespace tolvo::standin
