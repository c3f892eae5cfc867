// JSON forms of chords, banks, pack banks, packs and history entries: what the
// writers produce and how the readers take defaults for anything odd.
#include "core/ChordModel.h"
#include "core/ServiceMessages.h"

#include <gtest/gtest.h>

namespace
{
// Parses text as JSON and fails the current test, printing the text, when parsing reports an
// error, so a typo in an input is not mistaken for a wrong reading.
juce::var parse (const juce::String& text)
{
    juce::var result;
    const auto parsed = juce::JSON::parse (text, result);
    EXPECT_TRUE (parsed.wasOk()) << text;
    return result;
}

// Writes the value as one-line JSON, so each expected form is a single literal string with members
// in the order they were set.
juce::String oneLine (const juce::var& value)
{
    return juce::JSON::toString (value, true);
}
} // namespace

//==============================================================================
TEST (ChordModelJson, ChordServiceAndLocalForms)
{
    Chord chord ("Cmaj7", { 60, 64, 67, 71 });
    chord.transpose = 5;
    chord.favorited = true;

    EXPECT_EQ (oneLine (chord.toVar (true)), R"({"name": "Cmaj7", "notes": [60, 64, 67, 71]})");
    // The service form carries only name and notes. The local form adds favorited and transpose,
    // yet writes transpose as 0 although the chord holds 5.
    EXPECT_EQ (oneLine (chord.toVar (false)), R"({"name": "Cmaj7", "notes": [60, 64, 67, 71], "favorited": true, "transpose": 0})");

    EXPECT_EQ (oneLine (Chord().toVar (true)), R"({"name": "", "notes": []})");
}

TEST (ChordModelJson, ChordReaderValueRules)
{
    // One reader case: the input JSON and what the chord should hold after reading it.
    struct Case
    {
        const char* json;
        juce::String name;
        std::vector<int> notes;
        int transpose;
        bool favorited;
    };

    // Worked values follow. Note 200 as a signed byte reads 200 - 256 = -56. Twelve notes keep the
    // first ten. Transpose 300 wraps to 44 and -130 to 126. A numeric name reads as its text, and
    // a notes string gives no notes. Mixed elements read 60.7 as 60, "64" as 64, true as 1, null
    // as 0, 1e300 as -1 and a nested array as 0. The two large integers end as -1 and 0, and a
    // top-level array gives an empty chord.
    const Case cases[] = {
        { R"({"name": "A", "notes": [200, -1, 60]})", "A", { -56, -1, 60 }, 0, false },
        { R"({"name": "B", "notes": [1,2,3,4,5,6,7,8,9,10,11,12], "favorited": true, "transpose": 3})", "B", { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }, 3, true },
        { R"({"name": "C", "notes": [], "transpose": 300})", "C", {}, 44, false },
        { R"({"name": 12, "notes": "60 64", "transpose": -130})", "12", {}, 126, false },
        { R"({"notes": [60.7, "64", true, null, 1e300, [1]]})", "", { 60, 64, 1, 0, -1, 0 }, 0, false },
        { R"({"notes": [99999999999999999, -2147483648]})", "", { -1, 0 }, 0, false },
        { R"([1, 2])", "", {}, 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        const auto chord = Chord::fromVar (parse (c.json));
        EXPECT_EQ (chord.name, c.name);
        // ASSERT, so a count mismatch ends the case before the loop compares notes against a list
        // of a different length.
        ASSERT_EQ (chord.numNotes, c.notes.size());

        for (size_t i = 0; i < c.notes.size(); ++i)
            EXPECT_EQ (chord.notes[i], c.notes[i]) << i;

        EXPECT_EQ (chord.transpose.load(), c.transpose);
        EXPECT_EQ (chord.favorited.load(), c.favorited);
    }

    // Input that is void or not an object yields a default chord instead of failing.
    EXPECT_EQ (Chord::fromVar (juce::var()).numNotes, 0u);
    EXPECT_EQ (Chord::fromVar (juce::var (5)).name, "");
}

TEST (ChordModelJson, BankRoundTripsItsTriggerMap)
{
    tolvo::ChordBank bank ("My bank", "sess-1");
    bank.model = "m2";
    bank.addChord (Chord ("C", { 60 }), 60);
    bank.addChord (Chord ("D", { 62 }), 61);
    bank.addChord (Chord ("E", { 64 }), 62);
    bank.chords[1].favorited = true;
    bank.fromPack = true;

    const auto written = bank.toVar();
    // The trigger map is written as an object from decimal key text to chord index, listing only
    // mapped keys in rising order.
    EXPECT_EQ (oneLine (written["triggerMap"]), R"({"60": 0, "61": 1, "62": 2})");
    // fromPack is never written, so the read bank has it false although the source had it true.
    EXPECT_FALSE (written.hasProperty ("fromPack"));

    const auto read = tolvo::ChordBank::fromVar (parse (juce::JSON::toString (written)));
    ASSERT_NE (read, nullptr);
    EXPECT_EQ (read->name, "My bank");
    EXPECT_EQ (read->sessionId, "sess-1");
    EXPECT_EQ (read->model, "m2");
    EXPECT_EQ (read->triggerMap, bank.triggerMap);
    ASSERT_EQ (read->chords.size(), 3u);
    EXPECT_TRUE (read->chords[1].favorited.load());
    EXPECT_FALSE (read->fromPack);

    // A bank with no mapped key writes an empty object, not an absent member.
    EXPECT_EQ (oneLine (tolvo::ChordBank ("e", "s").toVar()["triggerMap"]), "{}");
}

TEST (ChordModelJson, BankReaderTriggerMapMembers)
{
    // Members with keys outside 0..127 are dropped, among them 200, -3, 128 and the two huge
    // numbers. 4294967356 is 2^32 + 60, yet key 60 stays unmapped, so it does not wrap. Key 70
    // with value -2 also stays unmapped, and the string "1" for key 127 reads as 1.
    const auto bank = tolvo::ChordBank::fromVar (parse (R"({
        "name": "n", "sessionId": "s",
        "chords": [ {"name": "a"}, {"name": "b"} ],
        "triggerMap": { "200": 1, "-3": 1, "abc": 1, " +5x": 0, "70": -2, "71": 7, "72": 1, "72": 0,
                        "99999999999999999999": 1, "4294967356": 1, "128": 0, "127": "1" } })"));

    auto expected = tolvo::ChordBank ("", "").triggerMap;
    expected[0] = 1;  // "abc" reads as key 0
    expected[5] = 0;  // leading blank and sign, reading stops at the first non-digit
    expected[71] = 7; // kept as read, plays no chord
    expected[72] = 0; // the later member wins
    expected[127] = 1;
    EXPECT_EQ (bank->triggerMap, expected);

    // Key 71 holds 7 but the bank has only two chords, so the entry is stored yet plays nothing.
    EXPECT_FALSE (bank->playsChord (71));
    // The writer emits every mapped entry, the dead 71-to-7 one included.
    EXPECT_EQ (oneLine (bank->toVar()["triggerMap"]), R"({"0": 1, "5": 0, "71": 7, "72": 0, "127": 1})");
}

TEST (ChordModelJson, BankReaderDefaults)
{
    const auto bare = tolvo::ChordBank::fromVar (parse (R"({"name": "Only", "sessionId": "id"})"));
    EXPECT_EQ (bare->name, "Only");
    EXPECT_EQ (bare->sessionId, "id");
    EXPECT_TRUE (bare->chords.empty());
    EXPECT_EQ (bare->triggerMap, tolvo::ChordBank ("", "").triggerMap);

    // Wrong types for chords or triggerMap, or a top-level array, fall back to the same defaults
    // and still give a bank.
    for (const auto* text : { R"({"chords": 5, "triggerMap": [1, 2]})", R"({"chords": {}, "triggerMap": "60"})", "[]" })
    {
        SCOPED_TRACE (text);
        const auto bank = tolvo::ChordBank::fromVar (parse (text));
        ASSERT_NE (bank, nullptr);
        EXPECT_TRUE (bank->chords.empty());
        EXPECT_EQ (bank->triggerMap, tolvo::ChordBank ("", "").triggerMap);
    }

    EXPECT_NE (tolvo::ChordBank::fromVar (juce::var()), nullptr);
}

TEST (ChordModelJson, PackFormsKeepFavouritesAndDropTransposes)
{
    // A bank element that is not an object still becomes a bank in its place, with an empty name
    // and no chords.
    const auto pack = ChordPack::fromVar (parse (R"({
        "packId": "p1", "name": "Pack", "artist": "Someone", "artist_url": "https://example.com/a",
        "chord_banks": [ { "name": "B1", "chords": [ { "name": "X", "notes": [60, 64], "favorited": true, "transpose": 4 } ] },
                         "not a bank" ] })"));

    EXPECT_EQ (pack.packId, "p1");
    EXPECT_EQ (pack.name, "Pack");
    EXPECT_EQ (pack.artist, "Someone");
    EXPECT_EQ (pack.artist_url, "https://example.com/a");
    ASSERT_EQ (pack.chord_banks.size(), 2u);
    EXPECT_EQ (pack.chord_banks[1].name, "");
    EXPECT_TRUE (pack.chord_banks[1].chords.empty());
    ASSERT_EQ (pack.chord_banks[0].chords.size(), 1u);
    // The reader keeps the transpose of 4. Only the writer below turns it into 0, while favorited
    // is written as read.
    EXPECT_EQ (pack.chord_banks[0].chords[0].transpose.load(), 4);

    EXPECT_EQ (oneLine (pack.toVar()),
               R"({"packId": "p1", "name": "Pack", "artist": "Someone", "artist_url": "https://example.com/a", "chord_banks": )"
               R"([{"name": "B1", "chords": [{"name": "X", "notes": [60, 64], "favorited": true, "transpose": 0}]}, {"name": "", "chords": []}]})");

    // A missing or non-array chord_banks member yields no banks, and missing strings read as
    // empty.
    for (const auto* text : { R"({"packId": "q"})", R"({"packId": "q", "chord_banks": 3})" })
    {
        const auto noBanks = ChordPack::fromVar (parse (text));
        EXPECT_EQ (noBanks.packId, "q");
        EXPECT_EQ (noBanks.name, "");
        EXPECT_TRUE (noBanks.chord_banks.empty());
    }
}

TEST (ChordModelJson, HistoryEntryForms)
{
    ChordBankResponse entry;
    entry.statusCode = 1;
    entry.credits = 42;
    entry.message = "not kept";
    entry.rawResponse = "raw text";
    entry.chords = std::make_shared<tolvo::ChordBank> ("B", "s9");
    entry.chords->addChord (Chord ("C", { 60 }), 60);

    const auto text = juce::JSON::toString (entry.toVar());
    // message is not part of the written entry, so it reads back empty.
    EXPECT_FALSE (text.contains ("not kept"));

    const auto read = ChordBankResponse::fromVar (parse (text));
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (read->statusCode, 1);
    EXPECT_EQ (read->credits, 42);
    EXPECT_EQ (read->rawResponse, "raw text");
    EXPECT_EQ (read->message, "");
    ASSERT_NE (read->chords, nullptr);
    EXPECT_EQ (read->chords->sessionId, "s9");
    EXPECT_EQ (read->chords->getChordIndexForKey (60), 0);

    // An object with only statusCode still yields an entry: credits 0, empty raw text, and a
    // non-null but empty bank.
    const auto minimal = ChordBankResponse::fromVar (parse (R"({"statusCode": 0})"));
    ASSERT_TRUE (minimal.has_value());
    EXPECT_EQ (minimal->statusCode, 0);
    EXPECT_EQ (minimal->credits, 0);
    EXPECT_EQ (minimal->rawResponse, "");
    ASSERT_NE (minimal->chords, nullptr);
    EXPECT_EQ (minimal->chords->name, "");
    EXPECT_TRUE (minimal->chords->chords.empty());

    // Elements of a history list that are not objects yield no entry.
    const auto list = parse (R"([5, "text", null, [1], true, {"credits": 3}])");

    // Elements 0 to 4 are not objects. Element 5 is an object without statusCode and still reads,
    // so no member is required.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE (ChordBankResponse::fromVar (list[i]).has_value()) << i;

    EXPECT_EQ (ChordBankResponse::fromVar (list[5])->credits, 3);
}
