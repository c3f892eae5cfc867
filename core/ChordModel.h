// The chord model: a chord, a chord bank whose trigger map says which MIDI key
// plays which chord, and a chord pack with the banks inside it.
#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

//==============================================================================
/** One chord: a name, up to ten MIDI note numbers, a transpose and a favourite mark.

    The chord engine reads `transpose` and `favorited` on the audio thread while the
    main screen writes them on the message thread, so both are atomics; every other
    field is fixed once the chord sits in a bank that has been handed on. Copying a
    chord copies a snapshot of the two atomic fields.
*/
struct Chord
{
    static constexpr int maxNotes = 10;

    Chord() = default;

    /** A chord with the given name and notes; notes past the tenth are ignored and
        each note is kept as its low 8 bits read as a signed value. */
    Chord (const juce::String& chordName, std::initializer_list<int> noteNumbers);

    Chord (const Chord& other);
    Chord (Chord&& other) noexcept;
    Chord& operator= (const Chord& other);
    Chord& operator= (Chord&& other) noexcept;
    ~Chord() = default;

    /** Writes the chord's JSON form: the service form ("name", "notes") when
        forServer is true, else the local form that adds "favorited" and "transpose" (always 0). */
    juce::var toVar (bool forServer) const;

    /** Reads a chord from its JSON form; anything missing or of the wrong kind takes its default. */
    static Chord fromVar (const juce::var& value);

    juce::String name;
    std::array<int8_t, maxNotes> notes {};
    uint64_t numNotes = 0; // valid entries of notes, never above maxNotes
    std::atomic<int8_t> transpose { 0 };
    std::atomic<bool> favorited { false };
};

namespace tolvo
{
//==============================================================================
/** A named chord bank, always held by std::shared_ptr: its chords in insertion order
    and a trigger map from each of the 128 MIDI keys to a chord index (-1 for none).

    Once a bank is handed on, only the transpose and favourite mark of its chords
    change; everything else may be read from any thread without a lock.
*/
class ChordBank
{
public:
    static constexpr int numKeys = 128;

    ChordBank (const juce::String& bankName, const juce::String& bankSessionId);

    /** Appends a copy of the chord and maps the key to it. When the key already plays
        a chord, the mappings of keys key..126 first move one key up (the mapping of
        key 127 is lost; at key 127 the old mapping is simply replaced). Key 0, and
        any key outside 1..127, maps nothing: the chord stays in the bank without a key.
        The stored index is the chord index modulo 256. */
    void addChord (const Chord& chord, int key);

    /** The chord index that the key plays, or -1 when the key plays no chord. A key
        plays a chord only when its entry is at least 0 and less than the number of
        chords; keys outside 0..127 play nothing. Safe on the audio thread. */
    int getChordIndexForKey (int key) const noexcept;

    /** True when the key plays a chord (see getChordIndexForKey). */
    bool playsChord (int key) const noexcept { return getChordIndexForKey (key) >= 0; }

    /** The chord that the key plays, or nullptr. Safe on the audio thread. */
    Chord* getChordForKey (int key) noexcept;
    const Chord* getChordForKey (int key) const noexcept;

    /** Writes the bank's local JSON form ("name", "sessionId", "model", "chords", "triggerMap"). */
    juce::var toVar() const;

    /** Reads a bank from its local JSON form; never fails and never returns an empty pointer. */
    static std::shared_ptr<ChordBank> fromVar (const juce::var& value);

    juce::String name;
    juce::String sessionId;
    juce::String model;
    std::vector<Chord> chords;
    std::array<int32_t, numKeys> triggerMap;
    bool fromPack = false;

private:
    JUCE_LEAK_DETECTOR (ChordBank)
};
} // namespace tolvo

//==============================================================================
/** One bank inside a chord pack: a name and its chords in order. */
struct PackChordBank
{
    /** A new bank named packName + " - " + name, session id "pack", marked as from a
        pack, whose chords sit on keys 48 upward (chords past the 80th get no key). */
    std::shared_ptr<tolvo::ChordBank> toChordBank (const juce::String& packName) const;

    juce::var toVar() const;
    static PackChordBank fromVar (const juce::var& value);

    juce::String name;
    std::vector<Chord> chords;
};

//==============================================================================
/** One chord pack offered by the service: its id, names and banks. */
struct ChordPack
{
    juce::var toVar() const;
    static ChordPack fromVar (const juce::var& value);

    juce::String packId;
    juce::String name;
    juce::String artist;
    juce::String artist_url;
    std::vector<PackChordBank> chord_banks;
};
