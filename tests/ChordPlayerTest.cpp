// The chord engine on its own: strum order and timing, humanize, limits, the
// note-off bookkeeping, bank changes and the hand-over of its events.
#include "processor/ChordPlayer.h"
#include "TestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

namespace
{
struct ChordOnKey
{
    int key;
    std::initializer_list<int> notes;
};

// Each entry becomes a chord named "chord" that its key triggers. The shared pointer is returned
// so a test can still change the bank's chords after handing it to the player, for example the
// transpose in the pitch-limit and release tests.
std::shared_ptr<tolvo::ChordBank> makeBank (std::initializer_list<ChordOnKey> chords)
{
    auto bank = std::make_shared<tolvo::ChordBank> ("Test bank", "session");

    for (const auto& c : chords)
        bank->addChord (Chord ("chord", c.notes), c.key);

    return bank;
}

using Event = std::tuple<bool, int, int>; // on, pitch, channel

// Each test gets its own player. SetUp removes the strum delay and picks direction 0, so by
// default every chord note is due at once, in ascending pitch order.
class ChordPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        player.strumDelayMs = 0;
        player.setStrumDirection (0);
    }

    // The bank only takes effect at beginBlock, as ChangesPostedBeforeABlockAreTakenTogether
    // shows, so selecting does both steps.
    void select (std::shared_ptr<tolvo::ChordBank> bank)
    {
        player.setChordBank (std::move (bank));
        player.beginBlock();
    }

    // Copies the scheduled notes without consuming them, so their delays and velocities can be
    // read before popAll drains the due ones.
    std::vector<ScheduledNote> queued() const
    {
        std::vector<ScheduledNote> notes;

        for (int i = 0; i < player.getNumScheduled(); ++i)
            notes.push_back (player.getScheduled (i));

        return notes;
    }

    // Drains popNextEvent until it returns nothing. Only notes that are due come out; strummed
    // notes further ahead stay scheduled until lowerDelays brings them due.
    std::vector<Event> popAll()
    {
        std::vector<Event> events;

        while (auto note = player.popNextEvent())
            events.emplace_back (note->isOn, note->pitch, note->channel);

        return events;
    }

    ChordPlayer player;
};

Event on (int pitch, int channel = 1) { return { true, pitch, channel }; }
Event off (int pitch, int channel = 1) { return { false, pitch, channel }; }
} // namespace

//==============================================================================
TEST_F (ChordPlayerTest, StrumOrdersAndSpacesTheChord)
{
    struct Case
    {
        int direction;
        std::vector<int> pitches;
    };

    // The bank lists 64, 60, 67 out of order. Direction 0 sorts them up to 60, 64, 67 and
    // direction 1 sorts them down. With a 5 ms strum, note i is due at 5 * i ms: 0, 5 and 10.
    for (const auto& c : { Case { 0, { 60, 64, 67 } }, Case { 1, { 67, 64, 60 } } })
    {
        // Each case gets its own player, so the key 60 held by the previous case cannot turn this
        // press into an ignored repeat.
        ChordPlayer fresh;
        fresh.strumDelayMs = 5;
        fresh.setStrumDirection (c.direction);
        fresh.setChordBank (makeBank ({ { 60, { 64, 60, 67 } } }));
        fresh.beginBlock();
        fresh.noteOn (60, 1);

        ASSERT_EQ (fresh.getNumScheduled(), 3) << c.direction;

        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ (fresh.getScheduled (i).pitch, c.pitches[(size_t) i]) << c.direction;
            EXPECT_EQ (fresh.getScheduled (i).delayMs, 5 * i) << c.direction;
            EXPECT_EQ (fresh.getScheduled (i).velocity, 80);
            EXPECT_TRUE (fresh.getScheduled (i).isOn);
        }
    }
}

TEST_F (ChordPlayerTest, AlternatingDirectionFlipsPerChordAndRandomKeepsIt)
{
    select (makeBank ({ { 60, { 64, 60, 67 } } }));
    // Direction 2 flips per chord: up, down, up across the three presses.
    player.setStrumDirection (2);

    for (const bool ascending : { true, false, true })
    {
        player.noteOn (60, 1);
        const auto events = popAll();
        ASSERT_EQ (events.size(), 3u);
        EXPECT_EQ (std::get<1> (events.front()), ascending ? 60 : 67);
        player.noteOff (60, 1);
        popAll();
    }

    // With direction 3 the order is not fixed. Each pitch must still sound exactly once, and the
    // up/down state used by direction 2 must stay as it was.
    player.nextDescending = 1;
    player.strumDirection = 3;
    std::multiset<int> pitches;

    player.noteOn (60, 1);
    for (const auto& e : popAll())
        pitches.insert (std::get<1> (e));

    EXPECT_EQ (pitches, (std::multiset<int> { 60, 64, 67 }));
    EXPECT_EQ (player.nextDescending.load(), 1);
}

TEST_F (ChordPlayerTest, HumanizeStaysInsideItsRanges)
{
    // Ten consecutive pitches make pitch - 60 the note's position in the strum, so its delay can
    // be divided back into a per-chord step.
    select (makeBank ({ { 60, { 60, 61, 62, 63, 64, 65, 66, 67, 68, 69 } } }));
    player.strumDelayMs = 10;
    player.strumHumanize = 0.5;

    struct VelocityCase
    {
        int level, spread, lowest, highest;
    };

    // The lowest velocity is 1, not 0: a note-on of velocity 0 would end the note downstream.
    for (const auto& c : { VelocityCase { 120, 20, 100, 127 }, VelocityCase { 5, 10, 1, 14 } })
    {
        player.velocityLevel = (uint8_t) c.level;
        player.velocityHumanize = (uint8_t) c.spread;
        std::set<int> steps, velocities;

        for (int run = 0; run < 200; ++run)
        {
            player.noteOn (60, 1);

            for (const auto& note : queued())
            {
                velocities.insert (note.velocity);
                const auto position = note.pitch - 60;

                if (position > 0)
                {
                    // A delay that divides evenly by the position means one humanized step is
                    // drawn per chord and multiplied by the position, not drawn per note.
                    ASSERT_EQ (note.delayMs % position, 0) << "note " << position << " is due at a multiple of its own step";
                    steps.insert (note.delayMs / position);
                }
                else
                {
                    EXPECT_EQ (note.delayMs, 0);
                }
            }

            player.noteOff (60, 1);
            // Bringing every pending note due and draining them leaves an empty queue for the next
            // run.
            player.lowerDelays (1000);
            popAll();
        }

        // With a 10 ms delay and humanize 0.5, the steps seen over 200 runs span exactly 5 to 14.
        // For velocity, level 120 with spread 20 reaches 100 at the bottom and is cut at 127 at
        // the top. Level 5 with spread 10 would fall below 1, so it is raised to 1, and it reaches
        // 14 at the top.
        EXPECT_EQ (*steps.begin(), 5);
        EXPECT_EQ (*steps.rbegin(), 14);
        EXPECT_EQ (*velocities.begin(), c.lowest);
        EXPECT_EQ (*velocities.rbegin(), c.highest);
    }

    // With no strum delay, humanize has nothing to scale, so every note stays at 0.
    player.strumDelayMs = 0;
    player.noteOn (60, 1);
    for (const auto& note : queued())
        EXPECT_EQ (note.delayMs, 0);
}

TEST_F (ChordPlayerTest, PitchesAreLimitedToTheMidiRange)
{
    auto bank = makeBank ({ { 60, { 120, 3 } } });
    select (bank);

    // Out-of-range pitches are clamped, not dropped. With +12, 120 becomes 132 and is cut to 127,
    // and 3 becomes 15. With -12, 3 becomes -9 and is raised to 0, and 120 becomes 108.
    for (const auto& [transpose, expected] : { std::pair { 12, std::vector<int> { 15, 127 } }, std::pair { -12, std::vector<int> { 0, 108 } } })
    {
        // The transpose is read at press time, so changing it on the selected bank affects the
        // next noteOn.
        bank->chords[0].transpose = (int8_t) transpose;
        player.noteOn (60, 1);
        std::vector<int> pitches;
        for (const auto& note : queued())
            pitches.push_back (note.pitch);
        EXPECT_EQ (pitches, expected);
        player.noteOff (60, 1);
        popAll();
    }
}

//==============================================================================
TEST_F (ChordPlayerTest, ReleasesAndPassThrough)
{
    select (makeBank ({ { 60, { 60, 64 } }, { 62, { 60, 67 } } }));

    // A second press of a held key does nothing.
    player.noteOn (60, 1);
    EXPECT_EQ (popAll(), (std::vector<Event> { on (60), on (64) }));
    player.noteOn (60, 1);
    EXPECT_EQ (player.getNumScheduled(), 0);

    // Two held chords share pitch 60: only the last release ends it.
    player.noteOn (62, 1);
    EXPECT_EQ (popAll(), (std::vector<Event> { on (60), on (67) }));
    // The count tracks how many held chords sound pitch 60 on channel 1. Releasing key 60
    // therefore ends only 64, and 60 waits for key 62.
    EXPECT_EQ (player.getSoundingCount (1, 60), 2);
    player.noteOff (60, 1);
    EXPECT_EQ (popAll(), (std::vector<Event> { off (64) }));
    player.noteOff (62, 1);
    EXPECT_EQ (popAll(), (std::vector<Event> { off (60), off (67) }));

    // A key without a chord passes through on its own channel.
    player.velocityLevel = 90;
    player.noteOn (70, 5);
    const auto pressed = queued();
    ASSERT_EQ (pressed.size(), 1u);
    // The pass-through note-on uses the current velocity level, while its note-off goes out at
    // velocity 100.
    EXPECT_EQ (pressed[0].velocity, 90);
    EXPECT_EQ (popAll(), (std::vector<Event> { on (70, 5) }));
    player.noteOff (70, 5);
    ASSERT_EQ (player.getNumScheduled(), 1);
    EXPECT_EQ (player.getScheduled (0).velocity, 100);
    EXPECT_EQ (popAll(), (std::vector<Event> { off (70, 5) }));

    // Pressed and released before the block takes its events: on before off.
    player.noteOn (71, 1);
    player.noteOff (71, 1);
    // The queue keeps arrival order, so a press and release taken in the same block still come out
    // as on and then off.
    EXPECT_EQ (popAll(), (std::vector<Event> { on (71), off (71) }));

    // After every press has been released, the bookkeeping must be back to zero on all 16 channels
    // and 128 pitches.
    for (int channel = 1; channel <= 16; ++channel)
        for (int pitch = 0; pitch < 128; ++pitch)
            ASSERT_EQ (player.getSoundingCount (channel, pitch), 0);
}

TEST_F (ChordPlayerTest, EarlyReleaseDropsUnplayedNotesAndStillEndsThem)
{
    select (makeBank ({ { 60, { 60, 64, 67 } }, { 50, { 67 } } }));
    player.strumDelayMs = 10;

    // Key 50 keeps 67 sounding throughout, so the early release of key 60 must not end it.
    player.noteOn (50, 1);
    EXPECT_EQ (popAll(), (std::vector<Event> { on (67) }));

    player.noteOn (60, 1);
    // With a 10 ms strum only the first note, 60, is due at once; 64 and 67 wait.
    EXPECT_EQ (popAll(), (std::vector<Event> { on (60) }));
    player.noteOff (60, 1);
    EXPECT_EQ (player.getNumScheduled(), 3) << "the two pending note-ons are gone";

    // 64 never sounded and nothing else sounds it: ended anyway. 67 is held by key 50.
    EXPECT_EQ (popAll(), (std::vector<Event> { off (60), off (64) }));
    EXPECT_EQ (player.getSoundingCount (1, 67), 1);

    // Nothing delayed is left to come out later, so no late note-on for 64 or 67 follows the
    // release.
    player.lowerDelays (100);
    EXPECT_EQ (popAll(), std::vector<Event>());
}

TEST_F (ChordPlayerTest, EventsAreDueWithinTwoMilliseconds)
{
    select (makeBank ({ { 60, { 60, 64 } } }));
    player.strumDelayMs = 3;
    player.noteOn (60, 1);

    EXPECT_EQ (popAll(), (std::vector<Event> { on (60) }));
    // The second note is due at 3 ms. After lowering by 1 it is 2 ms away, which already counts as
    // due.
    player.lowerDelays (1);
    EXPECT_EQ (popAll(), (std::vector<Event> { on (64) }));
}

//==============================================================================
TEST_F (ChordPlayerTest, ReleaseEndsWhatThePressStartedAfterATransposeChange)
{
    auto bank = makeBank ({ { 60, { 60, 64 } } });
    select (bank);

    player.noteOn (60, 3);
    EXPECT_EQ (popAll(), (std::vector<Event> { on (60, 3), on (64, 3) }));

    // The press on channel 3 recorded what it started. The release ends those pitches on that
    // channel, even though it arrives on channel 1 and the chord is now transposed by 2.
    bank->chords[0].transpose = 2;
    player.noteOff (60, 1);
    EXPECT_EQ (popAll(), (std::vector<Event> { off (60, 3), off (64, 3) }));
    EXPECT_EQ (player.getSoundingCount (3, 60), 0);
    EXPECT_EQ (player.getSoundingCount (3, 64), 0);
}

TEST_F (ChordPlayerTest, ReleaseOfAKeyThatStartedNothingEndsOnlySilentPitches)
{
    select (makeBank ({ { 60, { 60 } }, { 62, { 60, 62 } } }));
    player.noteOn (60, 1);
    popAll();

    // Key 62 never started anything, so its release works from the bank's chord, 60 and 62. It
    // skips 60, which key 60 still sounds, and ends only the silent 62.
    player.noteOff (62, 1);
    EXPECT_EQ (popAll(), (std::vector<Event> { off (62) }));
    EXPECT_EQ (player.getSoundingCount (1, 60), 1);

    player.noteOff (60, 1);
    EXPECT_EQ (popAll(), (std::vector<Event> { off (60) }));
}

TEST_F (ChordPlayerTest, VelocityZeroNoteOnsBecomeOne)
{
    select (makeBank ({ { 60, { 60 } } }));
    player.velocityLevel = 0;

    // Key 60 plays a chord and key 61 passes through; both raise velocity 0 to 1.
    for (const uint8_t key : { uint8_t { 60 }, uint8_t { 61 } })
    {
        player.noteOn (key, 1);
        ASSERT_EQ (player.getNumScheduled(), 1);
        EXPECT_EQ (player.getScheduled (0).velocity, 1);
        popAll();
    }
}

TEST_F (ChordPlayerTest, OutsideSettingsStayDefined)
{
    select (makeBank ({ { 60, { 60, 61, 62, 63, 64, 65, 66, 67, 68, 69 } } }));
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<double>::infinity();

    // Extreme, negative and non-finite delays and humanize amounts, the largest velocity spread
    // and an unknown direction must still give delays of at least 0 and velocities from 1 to 127.
    for (const auto delay : { std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(), -5, 150 })
    {
        for (const auto humanize : { nan, inf, -inf, 1e300, -2.0, 40.0 })
        {
            player.strumDelayMs = delay;
            player.strumHumanize = humanize;
            player.velocityHumanize = 255;
            player.strumDirection = 12345;
            player.noteOn (60, 1);

            for (const auto& note : queued())
            {
                EXPECT_GE (note.delayMs, 0);
                EXPECT_GE (note.velocity, 1);
                EXPECT_LE (note.velocity, 127);
            }

            // Brings every note due, however far ahead, so the release and drain leave the queue
            // empty for the next case.
            player.lowerDelays (std::numeric_limits<int>::max());
            player.noteOff (60, 1);
            popAll();
        }
    }

    EXPECT_EQ (player.getNumScheduled(), 0);
}

TEST_F (ChordPlayerTest, NoteOffsOfSoundingNotesSurviveAFloodOfOthers)
{
    select (makeBank ({ { 60, { 60 } } }));
    player.noteOn (60, 1);
    popAll();

    // Releases of keys 70 to 119 on channel 2 that were never pressed. They far exceed the queue,
    // but their courtesy note-offs are capped.
    for (int i = 0; i < 3 * ChordPlayer::queueCapacity; ++i)
        player.noteOff ((uint8_t) (70 + i % 50), 2);

    EXPECT_LE (player.getNumScheduled(), ChordPlayer::courtesyNoteOffLimit);
    // The release of a note that really sounds must still get a place in the queue, and it comes
    // out last.
    player.noteOff (60, 1);

    const auto events = popAll();
    ASSERT_FALSE (events.empty());
    EXPECT_EQ (events.back(), off (60));
    EXPECT_EQ (player.getSoundingCount (1, 60), 0);
}

//==============================================================================
TEST_F (ChordPlayerTest, BankChangeSilencesEverySoundingNote)
{
    auto first = makeBank ({ { 60, { 60, 64 } } });
    select (first);
    EXPECT_FALSE (player.allNotesOffPending) << "the first bank silences nothing";

    // The 50 ms strum keeps 64 pending after the drain. Key 61 passes through on channel 3.
    player.strumDelayMs = 50;
    player.noteOn (60, 1);
    player.noteOn (61, 3);
    popAll();
    ASSERT_EQ (player.getNumScheduled(), 1);

    // Re-selecting the same bank keeps the pending note and raises no all-notes-off.
    select (first);
    EXPECT_FALSE (player.allNotesOffPending) << "the same bank again changes nothing";
    EXPECT_EQ (player.getNumScheduled(), 1);

    std::vector<std::pair<int, bool>> outputEvents;
    const auto token = player.outputNoteEvents.addListener ([&] (uint8_t note, bool isOn) { outputEvents.emplace_back (note, isOn); });
    // Clears events delivered before the change, so outputEvents holds only what the bank change
    // reports.
    player.deliverPendingEvents();
    outputEvents.clear();

    select (makeBank ({ { 60, { 70 } } }));
    EXPECT_TRUE (player.allNotesOffPending);
    // Bit n stands for channel n + 1. Channels 1 and 3 sounded, giving 0b101.
    EXPECT_EQ (player.silencedChannels, (1 << 0) | (1 << 2));
    EXPECT_EQ (player.getNumScheduled(), 0);
    EXPECT_EQ (player.getSoundingCount (1, 60), 0);
    EXPECT_EQ (player.getSoundingCount (3, 61), 0);

    player.deliverPendingEvents();
    // Only the notes that had sounded are reported as ended, 60 and 61; the pending 64 never
    // sounded.
    EXPECT_EQ (outputEvents, (std::vector<std::pair<int, bool>> { { 60, false }, { 61, false } }));

    // A key held across the change is released against the new bank.
    player.noteOff (60, 1);
    // The change cleared what key 60 had started, so its release is handled like a key that
    // started nothing, against the new bank's chord: 70.
    EXPECT_EQ (popAll(), (std::vector<Event> { off (70) }));

    // Cleared by hand so the check below can only pass if dropping the bank raises the flag again.
    player.allNotesOffPending = false;
    player.noteOn (60, 1);
    player.lowerDelays (100);
    popAll();
    select (nullptr);
    EXPECT_TRUE (player.allNotesOffPending) << "dropping the bank silences too";
    EXPECT_FALSE (player.hasBank());
}

TEST_F (ChordPlayerTest, ChangesPostedBeforeABlockAreTakenTogether)
{
    auto a = makeBank ({ { 60, { 60 } } });
    auto b = makeBank ({ { 60, { 62 } } });
    select (a);
    player.noteOn (60, 1);
    popAll();

    // a -> b -> a before the audio thread looks: still two changes, so still silenced.
    player.setChordBank (b);
    player.setChordBank (a);
    player.beginBlock();
    EXPECT_TRUE (player.allNotesOffPending);
    EXPECT_EQ (player.getSoundingCount (1, 60), 0);
    EXPECT_EQ (player.getChordBank(), a);

    select (b);
    select (a);
    std::weak_ptr<tolvo::ChordBank> watchB = b;
    b.reset();
    // The player must let go of a bank it no longer reads. The test keeps the message loop running
    // until the last reference to b is gone.
    EXPECT_TRUE (tolvo::test::runMessageLoopUntil ([&] { return watchB.expired(); }, 5000))
        << "a bank the audio thread no longer reads is released";
}

TEST_F (ChordPlayerTest, KeyAndNoteEventsArriveInOrderOnTheMessageThread)
{
    select (makeBank ({ { 60, { 60, 64 } } }));
    std::vector<std::tuple<char, int, bool>> events;
    const auto inputToken = player.addInputNoteListener ([&] (uint8_t key, bool pressed) { events.emplace_back ('i', key, pressed); });
    const auto outputToken = player.outputNoteEvents.addListener ([&] (uint8_t note, bool isOn) { events.emplace_back ('o', note, isOn); });
    // The repeated press of held key 60 is not reported as a second input event, as the expected
    // list shows.
    std::thread audio ([this] {
        player.noteOn (60, 1);
        popAll();
        player.noteOn (60, 1);
        player.noteOff (60, 1);
        popAll();
    });
    audio.join();

    const std::vector<std::tuple<char, int, bool>> expected {
        { 'i', 60, true },
        { 'o', 60, true },
        { 'o', 64, true },
        { 'i', 60, false },
        { 'o', 60, false },
        { 'o', 64, false }
    };
    // Listeners are called on the message thread, so the loop is run until all six events have
    // arrived.
    EXPECT_TRUE (tolvo::test::runMessageLoopUntil ([&] { return events.size() >= expected.size(); }));
    EXPECT_EQ (events, expected);
    EXPECT_TRUE (player.isInputHeld (60) == false);
    EXPECT_EQ (player.getLastTriggerKey(), std::optional<uint8_t> (60));
}
