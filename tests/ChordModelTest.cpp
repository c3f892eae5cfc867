// The chord bank's insert-and-shift key rule, the "plays a chord" rule, pack banks,
// and the race-free transpose and favourite fields of a chord.
#include "core/ChordModel.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// The map of a bank with no mapped key: all 128 entries are -1.
std::array<int32_t, 128> emptyMap()
{
    std::array<int32_t, 128> map;
    map.fill (-1);
    return map;
}

/** A bank whose keys 60, 61 and 62 play chords 0, 1 and 2. */
std::shared_ptr<tolvo::ChordBank> threeChordBank()
{
    auto bank = std::make_shared<tolvo::ChordBank> ("Bank", "s1");
    bank->addChord (Chord ("C", { 60, 64, 67 }), 60);
    bank->addChord (Chord ("F", { 65, 69, 72 }), 61);
    bank->addChord (Chord ("G", { 67, 71, 74 }), 62);
    return bank;
}

/** A bank whose every key 1..127 plays a chord: key k plays chord k - 1. */
std::shared_ptr<tolvo::ChordBank> fullBank()
{
    auto bank = std::make_shared<tolvo::ChordBank> ("Full", "s");

    // Starts at key 1 because adding a chord on key 0 maps nothing, as a test below shows.
    for (int key = 1; key < 128; ++key)
        bank->addChord (Chord ("c" + juce::String (key), { key }), key);

    return bank;
}
} // namespace

//==============================================================================
TEST (ChordModel, ChordKeepsTenNotesAsSignedBytes)
{
    // Twelve notes keep only the first ten. 200 fits no signed byte and reads back as 200 - 256 =
    // -56.
    const Chord chord ("Big", { 1, 2, 3, 4, 5, 6, 7, 8, 9, 200, 11, 12 });
    EXPECT_EQ (chord.numNotes, 10u);
    EXPECT_EQ (chord.notes[8], 9);
    EXPECT_EQ (chord.notes[9], -56);
    EXPECT_EQ (chord.transpose.load(), 0);
    EXPECT_FALSE (chord.favorited.load());
}

TEST (ChordModel, CopiesCarryTransposeAndFavourite)
{
    Chord chord ("Am", { 57, 60, 64 });
    chord.transpose = -3;
    chord.favorited = true;

    // Copy construction and assignment carry over the values held in the transpose and favourite
    // atomics.
    const Chord copy (chord);
    EXPECT_EQ (copy.name, "Am");
    EXPECT_EQ (copy.numNotes, 3u);
    EXPECT_EQ (copy.notes[2], 64);
    EXPECT_EQ (copy.transpose.load(), -3);
    EXPECT_TRUE (copy.favorited.load());

    Chord assigned;
    assigned = chord;
    EXPECT_EQ (assigned.transpose.load(), -3);
    EXPECT_TRUE (assigned.favorited.load());

    // A copy is independent of its source.
    chord.transpose = 7;
    EXPECT_EQ (copy.transpose.load(), -3);
}

TEST (ChordModel, NewBankMapsNoKey)
{
    const tolvo::ChordBank bank ("Name", "id");
    EXPECT_EQ (bank.name, "Name");
    EXPECT_EQ (bank.sessionId, "id");
    EXPECT_EQ (bank.model, "");
    EXPECT_TRUE (bank.chords.empty());
    EXPECT_FALSE (bank.fromPack);
    EXPECT_EQ (bank.triggerMap, emptyMap());

    for (int key = 0; key < 128; ++key)
        EXPECT_FALSE (bank.playsChord (key));
}

TEST (ChordModel, AddChordOnKeyZeroOrOutsideTheKeyboardMapsNothing)
{
    // Key 0 and keys outside 0..127 still append the chord, which then has no key, and they leave
    // the map unchanged.
    for (const int key : { 0, 128, 255, 300, -1 })
    {
        SCOPED_TRACE (key);
        tolvo::ChordBank bank ("b", "s");
        bank.addChord (Chord ("C", { 60 }), 60);
        const auto before = bank.triggerMap;

        bank.addChord (Chord ("D", { 62 }), key);

        EXPECT_EQ (bank.chords.size(), 2u);
        EXPECT_EQ (bank.chords[1].name, "D");
        EXPECT_EQ (bank.triggerMap, before);
    }
}

TEST (ChordModel, AddChordOnFreeKeyChangesOnlyThatKey)
{
    auto bank = threeChordBank();
    auto expected = bank->triggerMap;

    bank->addChord (Chord ("E", { 64 }), 20);

    // A free key gets the new chord's index, which is the chord count before adding: 3.
    expected[20] = 3;
    EXPECT_EQ (bank->triggerMap, expected);
}

TEST (ChordModel, AddChordOnOccupiedKeyShiftsLaterKeysUp)
{
    auto bank = threeChordBank();
    // Key 61 holds chord 1, so the new chord 3 goes there and each entry from 61 up moves one key
    // higher: 1 goes to 62 and 2 to 63. Key 60, below it, is untouched.
    bank->addChord (Chord ("X", { 50 }), 61);

    auto expected = emptyMap();
    expected[60] = 0;
    expected[61] = 3;
    expected[62] = 1;
    expected[63] = 2;
    EXPECT_EQ (bank->triggerMap, expected);
    EXPECT_EQ (bank->getChordForKey (61)->name, "X");
}

TEST (ChordModel, AddChordOnOccupiedKey100DropsTheMappingOfKey127)
{
    auto bank = fullBank();
    const auto before = bank->triggerMap;

    // Key k holds chord k - 1, so key 100 is occupied. It gets the new chord 127, keys 101..127
    // take the entries of the key below them, and key 127's old 126 falls off the top.
    bank->addChord (Chord ("New", { 1 }), 100);

    for (int key = 0; key < 100; ++key)
        EXPECT_EQ (bank->triggerMap[(size_t) key], before[(size_t) key]) << key;

    EXPECT_EQ (bank->triggerMap[100], 127);

    for (int key = 101; key < 128; ++key)
        EXPECT_EQ (bank->triggerMap[(size_t) key], before[(size_t) key - 1]) << key;

    // The chord that key 127 played (chord 126) has no key any more.
    EXPECT_EQ (std::count (bank->triggerMap.begin(), bank->triggerMap.end(), 126), 0);
}

TEST (ChordModel, AddChordOnOccupiedKey127ReplacesOnlyThatEntry)
{
    auto bank = fullBank();
    auto expected = bank->triggerMap;

    // At key 127 there is nothing above to shift into, so only that entry changes, from 126 to the
    // new index 127.
    bank->addChord (Chord ("Top", { 1 }), 127);

    expected[127] = 127;
    EXPECT_EQ (bank->triggerMap, expected);
    EXPECT_EQ (std::count (bank->triggerMap.begin(), bank->triggerMap.end(), 126), 0);
}

TEST (ChordModel, ChordIndexIsStoredModulo256)
{
    tolvo::ChordBank bank ("b", "s");

    // These 256 chords go on key 0 and so map nothing. They only raise the count, so the next
    // chord's index is 256.
    for (int i = 0; i < 256; ++i)
        bank.addChord (Chord ("c", { i }), 0);

    bank.addChord (Chord ("257th", { 1 }), 10);
    EXPECT_EQ (bank.chords.size(), 257u);
    // Index 256 stored modulo 256 becomes 0, so key 10 plays the first chord, named c, not the new
    // one.
    EXPECT_EQ (bank.triggerMap[10], 0);
    EXPECT_EQ (bank.getChordForKey (10)->name, "c");
}

TEST (ChordModel, OnlyEntriesNamingAChordPlayOne)
{
    auto bank = threeChordBank();
    bank->triggerMap[10] = 3;    // equal to the number of chords
    bank->triggerMap[11] = 1000; // larger
    bank->triggerMap[12] = -7;   // negative other than -1
    bank->triggerMap[13] = 2;

    // Only entries from 0 to the chord count minus one name a chord, so 3, 1000 and -7 all report
    // -1.
    EXPECT_EQ (bank->getChordIndexForKey (10), -1);
    EXPECT_EQ (bank->getChordIndexForKey (11), -1);
    EXPECT_EQ (bank->getChordIndexForKey (12), -1);
    EXPECT_EQ (bank->getChordIndexForKey (13), 2);
    EXPECT_EQ (bank->getChordForKey (11), nullptr);
    EXPECT_EQ (bank->getChordForKey (13)->name, "G");

    // Keys outside the 128-entry map report no chord instead of reading beyond it.
    for (const int key : { -1, 128, 1000 })
    {
        EXPECT_FALSE (bank->playsChord (key));
        EXPECT_EQ (bank->getChordForKey (key), nullptr);
    }
}

TEST (ChordModel, PackBankBecomesBankFromKey48)
{
    PackChordBank packBank;
    packBank.name = "Dreamy";
    packBank.chords = { Chord ("A", { 57 }), Chord ("B", { 59 }), Chord ("C", { 60 }) };
    packBank.chords[1].favorited = true;

    // The bank is named after the pack, a dash and the bank, and gets session id pack. It maps its
    // chords to consecutive keys from 48, keeping favourites.
    const auto bank = packBank.toChordBank ("Night Pack");
    ASSERT_NE (bank, nullptr);
    EXPECT_EQ (bank->name, "Night Pack - Dreamy");
    EXPECT_EQ (bank->sessionId, "pack");
    EXPECT_TRUE (bank->fromPack);
    EXPECT_EQ (bank->model, "");

    auto expected = emptyMap();
    expected[48] = 0;
    expected[49] = 1;
    expected[50] = 2;
    EXPECT_EQ (bank->triggerMap, expected);
    EXPECT_TRUE (bank->getChordForKey (49)->favorited.load());

    // An empty pack bank still gets the separator in its name and maps no key.
    const auto empty = PackChordBank().toChordBank ("P");
    EXPECT_EQ (empty->name, "P - ");
    EXPECT_TRUE (empty->chords.empty());
    EXPECT_EQ (empty->triggerMap, emptyMap());
}

TEST (ChordModel, PackBankPastEightyChordsKeepsTheRestWithoutKeys)
{
    PackChordBank packBank;
    packBank.name = "Long";

    // The note i % 128 keeps every note within 0..127; only the chord count matters here.
    for (int i = 0; i < 300; ++i)
        packBank.chords.push_back (Chord ("c" + juce::String (i), { i % 128 }));

    const auto bank = packBank.toChordBank ("P");
    EXPECT_EQ (bank->chords.size(), 300u);

    for (int key = 0; key < 48; ++key)
        EXPECT_EQ (bank->triggerMap[(size_t) key], -1) << key;

    // Keys 48..127 give room for 80 chords, 0 to 79. Chords 80 to 299 stay in the bank without a
    // key.
    for (int key = 48; key < 128; ++key)
        EXPECT_EQ (bank->triggerMap[(size_t) key], key - 48) << key;

    EXPECT_TRUE (bank->fromPack);
    EXPECT_EQ (bank->sessionId, "pack");
}

//==============================================================================
// The audio thread reads a chord's transpose and favourite mark while the message
// thread changes them; run under ThreadSanitizer in CI.
TEST (ChordModelConcurrency, TransposeAndFavouriteChangeWhileTheBankIsRead)
{
    auto bank = threeChordBank();
    std::atomic<bool> stop { false };
    std::atomic<int> sink { 0 };

    // The reader sums what it reads and stores the total in sink, so its loads are used.
    std::thread reader ([&] {
        int sum = 0;

        while (! stop.load())
            for (int key = 60; key < 63; ++key)
                if (const auto* chord = bank->getChordForKey (key))
                    sum += chord->transpose.load (std::memory_order_relaxed) + (chord->favorited ? 1 : 0) + chord->notes[0];

        sink = sum;
    });

    for (int i = 0; i < 20000; ++i)
    {
        // On this thread only transpose and favorited are written, with transpose cycling through
        // -12..11 on keys 60 to 62. Notes are only read.
        auto* chord = bank->getChordForKey (60 + i % 3);
        chord->transpose = (int8_t) (i % 24 - 12);
        chord->favorited = ! chord->favorited;
    }

    // The reader dereferences chords of the bank, so it is stopped and joined before the bank can
    // go away.
    stop = true;
    reader.join();
}
