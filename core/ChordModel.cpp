/*
 * Converts chords, chord banks, pack banks and chord packs to and from juce::var JSON trees, and
 * keeps a bank's key map in step with its chords. Readers go through the tolvo::json helpers, so a
 * missing or wrongly typed member gives a default value and reading never fails. ChordBank and
 * PackChordBank share the anonymous chord-list helpers. ChordBank::addChord updates triggerMap as
 * chords are appended, and the key lookups check each entry against the chord count, so a map read
 * from JSON whose indices run past the list plays nothing. PackChordBank::toChordBank builds a
 * playable bank through addChord.
 */
#include "core/ChordModel.h"

#include "core/JsonValues.h"

#include <algorithm>

namespace
{
// Each chord is written in its local form (forServer false), so stored lists carry "favorited" and
// a transpose of 0.
juce::var makeChordList (const std::vector<Chord>& chords)
{
    juce::Array<juce::var> list;
    list.ensureStorageAllocated (static_cast<int> (chords.size()));

    for (const auto& chord : chords)
        list.add (chord.toVar (false));

    return list;
}

// A value that is not an array yields an empty list. A non-object element still becomes a default
// chord through Chord::fromVar, so element positions are kept.
std::vector<Chord> readChordList (const juce::var& value)
{
    std::vector<Chord> chords;

    if (const auto* list = value.getArray())
    {
        chords.reserve (static_cast<size_t> (list->size()));

        for (const auto& element : *list)
            chords.push_back (Chord::fromVar (element));
    }

    return chords;
}
} // namespace

//==============================================================================
Chord::Chord (const juce::String& chordName, std::initializer_list<int> noteNumbers)
    : name (chordName)
{
    for (const auto note : noteNumbers)
    {
        // Only the first ten notes are stored, and the rest of the list is dropped.
        if (numNotes >= (uint64_t) maxNotes)
            break;

        // Keeps the low 8 bits as a signed byte: 300 becomes 44, 200 becomes -56, and -1 stays -1.
        notes[(size_t) numNotes++] = static_cast<int8_t> (static_cast<uint8_t> (static_cast<uint32_t> (note) & 0xffu));
    }
}

// The atomic fields cannot be copied directly, so each is loaded and stored with relaxed order.
// The copy gets a snapshot with no ordering against other threads.
Chord::Chord (const Chord& other)
    : name (other.name),
      notes (other.notes),
      numNotes (other.numNotes),
      transpose (other.transpose.load (std::memory_order_relaxed)),
      favorited (other.favorited.load (std::memory_order_relaxed))
{
}

// The note array is copied. The source's atomics and note count are left as they were.
Chord::Chord (Chord&& other) noexcept
    : name (std::move (other.name)),
      notes (other.notes),
      numNotes (other.numNotes),
      transpose (other.transpose.load (std::memory_order_relaxed)),
      favorited (other.favorited.load (std::memory_order_relaxed))
{
}

Chord& Chord::operator= (const Chord& other)
{
    if (this != &other)
    {
        name = other.name;
        notes = other.notes;
        numNotes = other.numNotes;
        transpose.store (other.transpose.load (std::memory_order_relaxed), std::memory_order_relaxed);
        favorited.store (other.favorited.load (std::memory_order_relaxed), std::memory_order_relaxed);
    }

    return *this;
}

Chord& Chord::operator= (Chord&& other) noexcept
{
    if (this != &other)
    {
        name = std::move (other.name);
        notes = other.notes;
        numNotes = other.numNotes;
        transpose.store (other.transpose.load (std::memory_order_relaxed), std::memory_order_relaxed);
        favorited.store (other.favorited.load (std::memory_order_relaxed), std::memory_order_relaxed);
    }

    return *this;
}

juce::var Chord::toVar (bool forServer) const
{
    auto* object = new juce::DynamicObject();
    juce::var result (object);

    object->setProperty ("name", name);

    juce::Array<juce::var> noteList;
    // Clamping the count means a numNotes above maxNotes can never read past the array.
    const auto count = std::min (numNotes, (uint64_t) maxNotes);

    for (size_t i = 0; i < count; ++i)
        noteList.add (static_cast<int> (notes[i]));

    object->setProperty ("notes", noteList);

    if (! forServer)
    {
        object->setProperty ("favorited", favorited.load (std::memory_order_relaxed));
        // The transpose is a playing setting, not part of the stored chord.
        object->setProperty ("transpose", 0);
    }

    return result;
}

Chord Chord::fromVar (const juce::var& value)
{
    Chord chord;

    if (! tolvo::json::isObject (value))
        return chord;

    chord.name = tolvo::json::readText (tolvo::json::member (value, "name"));

    const auto notesValue = tolvo::json::member (value, "notes");

    if (const auto* noteList = notesValue.getArray())
    {
        // A list longer than ten notes is cut to its first ten.
        chord.numNotes = (uint64_t) std::min (noteList->size(), maxNotes);

        for (size_t i = 0; i < chord.numNotes; ++i)
            chord.notes[i] = tolvo::json::readInt8 (noteList->getReference ((int) i));
    }

    chord.favorited = tolvo::json::readBool (tolvo::json::member (value, "favorited"));
    chord.transpose = tolvo::json::readInt8 (tolvo::json::member (value, "transpose"));
    return chord;
}

namespace tolvo
{
//==============================================================================
ChordBank::ChordBank (const juce::String& bankName, const juce::String& bankSessionId)
    : name (bankName),
      sessionId (bankSessionId)
{
    // A value of -1 marks every key as playing nothing until addChord or fromVar maps it.
    triggerMap.fill (-1);
}

void ChordBank::addChord (const Chord& chord, int key)
{
    const auto index = chords.size();
    chords.push_back (chord);

    // Keys outside 1..127 (0 by design, above 127 when a caller counts past the
    // keyboard) leave the chord in the bank without a key.
    if (key <= 0 || key >= numKeys)
        return;

    const auto k = static_cast<size_t> (key);

    // Example: key 60 already plays a chord. The loop copies entries 126 down to 60 one key up, so
    // the old 127 entry is lost, and key 60 is then free. Because k is at least 1, the descending
    // size_t loop stops at k-1 and never wraps. At k = 127 the loop does not run.
    if (triggerMap[k] >= 0)
    {
        for (size_t from = (size_t) numKeys - 2; from >= k; --from)
            triggerMap[from + 1] = triggerMap[from];

        triggerMap[k] = -1;
    }

    // Example: the chord at index 300 is stored as 44, so its key plays chord 44.
    triggerMap[k] = static_cast<int32_t> (index % 256);
}

int ChordBank::getChordIndexForKey (int key) const noexcept
{
    if (key < 0 || key >= numKeys)
        return -1;

    const auto entry = triggerMap[(size_t) key];

    // Checking against the chord count keeps maps read from JSON, and wrapped indices, from
    // reaching past the chords.
    if (entry < 0 || (size_t) entry >= chords.size())
        return -1;

    return entry;
}

Chord* ChordBank::getChordForKey (int key) noexcept
{
    const auto index = getChordIndexForKey (key);
    // The pointer points into the chords vector, so appending to the bank can move the chord it
    // refers to.
    return index >= 0 ? &chords[(size_t) index] : nullptr;
}

const Chord* ChordBank::getChordForKey (int key) const noexcept
{
    const auto index = getChordIndexForKey (key);
    return index >= 0 ? &chords[(size_t) index] : nullptr;
}

juce::var ChordBank::toVar() const
{
    auto* object = new juce::DynamicObject();
    juce::var result (object);

    object->setProperty ("name", name);
    object->setProperty ("sessionId", sessionId);
    object->setProperty ("model", model);
    object->setProperty ("chords", makeChordList (chords));

    auto* map = new juce::DynamicObject();
    juce::var mapVar (map);

    // Only keys that are mapped are written. Each is named by its decimal number, so key 60
    // becomes property "60".
    for (int key = 0; key < numKeys; ++key)
        if (const auto entry = triggerMap[(size_t) key]; entry >= 0)
            map->setProperty (juce::Identifier (juce::String (key)), entry);

    object->setProperty ("triggerMap", mapVar);
    return result;
}

std::shared_ptr<ChordBank> ChordBank::fromVar (const juce::var& value)
{
    auto bank = std::make_shared<ChordBank> (juce::String(), juce::String());

    if (! tolvo::json::isObject (value))
        return bank;

    bank->name = json::readText (json::member (value, "name"));
    bank->sessionId = json::readText (json::member (value, "sessionId"));
    bank->model = json::readText (json::member (value, "model"));
    bank->chords = readChordList (json::member (value, "chords"));

    const auto mapValue = json::member (value, "triggerMap");

    if (auto* map = mapValue.getDynamicObject())
    {
        // A negative index is skipped. The index is not checked against the chord count here,
        // because the lookups do that check. When two properties parse to the same key, the later
        // one wins.
        for (const auto& property : map->getProperties())
        {
            const auto index = json::readInt (property.value);

            if (index < 0)
                continue;

            const auto key = json::readDecimalPrefix (property.name.toString());

            // A key outside 0..127 is dropped, so the map keeps its fixed 128 entries.
            if (key >= 0 && key < numKeys)
                bank->triggerMap[(size_t) key] = index;
        }
    }

    return bank;
}
} // namespace tolvo

//==============================================================================
std::shared_ptr<tolvo::ChordBank> PackChordBank::toChordBank (const juce::String& packName) const
{
    // Session id "pack" marks a bank that was not made by a service session.
    auto bank = std::make_shared<tolvo::ChordBank> (packName + " - " + name, "pack");
    bank->fromPack = true;
    bank->chords.reserve (chords.size());

    // Keys are counted as plain integers: chords past the 80th would lie above key
    // 127 and stay in the bank without a key.
    int key = 48;

    for (const auto& chord : chords)
        bank->addChord (chord, key++);

    return bank;
}

juce::var PackChordBank::toVar() const
{
    auto* object = new juce::DynamicObject();
    juce::var result (object);
    object->setProperty ("name", name);
    object->setProperty ("chords", makeChordList (chords));
    return result;
}

PackChordBank PackChordBank::fromVar (const juce::var& value)
{
    PackChordBank bank;

    if (! tolvo::json::isObject (value))
        return bank;

    bank.name = tolvo::json::readText (tolvo::json::member (value, "name"));
    bank.chords = readChordList (tolvo::json::member (value, "chords"));
    return bank;
}

//==============================================================================
juce::var ChordPack::toVar() const
{
    auto* object = new juce::DynamicObject();
    juce::var result (object);
    object->setProperty ("packId", packId);
    object->setProperty ("name", name);
    object->setProperty ("artist", artist);
    object->setProperty ("artist_url", artist_url);

    juce::Array<juce::var> banks;

    for (const auto& bank : chord_banks)
        banks.add (bank.toVar());

    object->setProperty ("chord_banks", banks);
    return result;
}

ChordPack ChordPack::fromVar (const juce::var& value)
{
    ChordPack pack;

    if (! tolvo::json::isObject (value))
        return pack;

    pack.packId = tolvo::json::readText (tolvo::json::member (value, "packId"));
    pack.name = tolvo::json::readText (tolvo::json::member (value, "name"));
    pack.artist = tolvo::json::readText (tolvo::json::member (value, "artist"));
    pack.artist_url = tolvo::json::readText (tolvo::json::member (value, "artist_url"));

    // A missing or non-array "chord_banks" member leaves the pack with no banks.
    if (const auto* banks = tolvo::json::member (value, "chord_banks").getArray())
    {
        pack.chord_banks.reserve ((size_t) banks->size());

        for (const auto& element : *banks)
            pack.chord_banks.push_back (PackChordBank::fromVar (element));
    }

    return pack;
}
