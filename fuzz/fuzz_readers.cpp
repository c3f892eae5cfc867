// Feeds arbitrary bytes through the guarded JSON parse and every reader of the chord
// model and of the service's replies, checks the invariants the rest of the system
// relies on, and round-trips what the writers produce.
#include "core/ChordModel.h"
#include "core/JsonValues.h"
#include "core/ServiceMessages.h"

#include <cstdint>
#include <cstdlib>

namespace
{
void check (bool condition)
{
    if (! condition)
        std::abort();
}

void checkChord (const Chord& chord)
{
    check (chord.numNotes <= (uint64_t) Chord::maxNotes);
}

void checkBank (const tolvo::ChordBank& bank)
{
    for (const auto& chord : bank.chords)
        checkChord (chord);

    for (int key = -1; key <= 128; ++key)
    {
        const auto index = bank.getChordIndexForKey (key);
        check (index == -1 || (index >= 0 && (size_t) index < bank.chords.size()));

        if (const auto* chord = bank.getChordForKey (key))
            check (chord == &bank.chords[(size_t) index]);
    }
}

juce::var reparse (const juce::var& written)
{
    // Whatever the writers produce must pass the guard that every reader applies.
    juce::var result;
    check (tolvo::json::parse (juce::JSON::toString (written), result).wasOk());
    return result;
}

void roundTripBank (const tolvo::ChordBank& bank)
{
    const auto again = tolvo::ChordBank::fromVar (reparse (bank.toVar()));
    check (again != nullptr);
    check (again->name == bank.name && again->sessionId == bank.sessionId && again->model == bank.model);
    check (again->chords.size() == bank.chords.size());
    check (again->triggerMap == bank.triggerMap);

    for (size_t i = 0; i < bank.chords.size(); ++i)
    {
        const auto& a = bank.chords[i];
        const auto& b = again->chords[i];
        check (a.name == b.name && a.numNotes == b.numNotes && a.favorited.load() == b.favorited.load());

        for (size_t n = 0; n < a.numNotes; ++n)
            check (a.notes[n] == b.notes[n]);
    }

    checkBank (*again);
}

/** Every reader that takes a parsed value, applied to one value. */
void readParsed (const juce::var& value, int firstKey)
{
    const auto chord = Chord::fromVar (value);
    checkChord (chord);
    const auto chordAgain = Chord::fromVar (reparse (chord.toVar (false)));
    check (chordAgain.name == chord.name && chordAgain.numNotes == chord.numNotes);
    check (! chord.toVar (true).hasProperty ("favorited"));

    const auto bank = tolvo::ChordBank::fromVar (value);
    check (bank != nullptr);
    checkBank (*bank);
    roundTripBank (*bank);

    const auto packBank = PackChordBank::fromVar (value);
    const auto fromPack = packBank.toChordBank ("pack");
    check (fromPack->fromPack && fromPack->chords.size() == packBank.chords.size());
    checkBank (*fromPack);

    const auto pack = ChordPack::fromVar (value);
    const auto packAgain = ChordPack::fromVar (reparse (pack.toVar()));
    check (packAgain.packId == pack.packId && packAgain.chord_banks.size() == pack.chord_banks.size());

    if (const auto entry = ChordBankResponse::fromVar (value))
    {
        check (entry->chords != nullptr && entry->message.isEmpty());
        checkBank (*entry->chords);
        const auto entryAgain = ChordBankResponse::fromVar (reparse (entry->toVar()));
        check (entryAgain.has_value() && entryAgain->statusCode == entry->statusCode && entryAgain->credits == entry->credits);
        roundTripBank (*entryAgain->chords);
    }

    for (const auto& p : parsePacks (value))
        for (const auto& b : p.chord_banks)
            checkBank (*b.toChordBank (p.name));

    const ConfigResponse config (value);
    juce::ignoreUnused (config);

    if (bank->chords.size() > 0)
    {
        const auto seeded = buildSessionRequestVar ("prompt", bank->model, bank);
        check (reparse (seeded).hasProperty ("existingBank"));
    }

    juce::ignoreUnused (firstKey);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;

    // The same decoding as the reply text read from a stream (readEntireStreamAsString).
    const auto text = juce::String::createStringFromData (data, (int) size);
    const int firstKey = size > 0 ? data[0] : 60;

    // The readers that take the reply text.
    const auto login = parseLoginResponse (text);
    check (login.success == login.token.isNotEmpty());
    check (login.success || login.errorMessage.isNotEmpty());

    const auto session = parseChordBankResponse (text, "bank", firstKey);

    if (session.chords != nullptr)
        checkBank (*session.chords);
    else
        check (session.statusCode == ChordBankResponse::unexpectedResponse);

    juce::ignoreUnused (parseTelemetryResponse (text));

    // The readers that take a parsed value, on the whole value and on each of its
    // members and elements, so that nested shapes reach every reader.
    juce::var parsed;

    if (tolvo::json::parse (text, parsed).failed())
        return 0;

    readParsed (parsed, firstKey);

    if (auto* object = parsed.getDynamicObject())
        for (const auto& property : object->getProperties())
            readParsed (property.value, firstKey);

    if (const auto* list = parsed.getArray())
        for (const auto& element : *list)
            readParsed (element, firstKey);

    return 0;
}
