// The MIDI chord engine: turns key presses into strummed, velocity-shaped and
// optionally humanized chord notes and keeps the note-off bookkeeping.
#pragma once

#include "core/ChordModel.h"
#include "core/TolvoBroadcaster.h"
#include "processor/RealtimeFifo.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class TolvoApp;

//==============================================================================
/** One queued output event of the chord engine. */
struct ScheduledNote
{
    uint8_t pitch = 0;      // output note, 0 to 127
    uint8_t triggerKey = 0; // the input key whose press or release made the event
    bool isOn = false;
    uint8_t channel = 1; // MIDI channel as the incoming message had it
    uint8_t velocity = 0;
    int32_t delayMs = 0; // milliseconds until due; lowered at every block

    /** Note-ons: the note's place in its key's chord (-1 for a key passed through
        as itself). Note-offs: endsSoundingNote is true when the
        note-off ends a note-on that was emitted; otherwise it is sent only where
        nothing sounds its pitch. */
    int8_t slot = 0;
    bool endsSoundingNote = false;
};

//==============================================================================
/** The chord engine that each processor owns.

    noteOn, noteOff, popNextEvent, beginBlock and lowerDelays run on the audio
    thread and never allocate, free or lock. setChordBank and the settings are
    written from other threads: a bank change is posted to the audio thread and
    carried out at the top of its next block, and every bank the audio thread may
    still read is owned (and finally released) on the posting side. Key and note
    events leave the audio thread through a lock-free FIFO and reach the two
    channels on the message thread, in the order in which they happened.
*/
class ChordPlayer : private juce::Timer
{
public:
    /** The queue's bound. Every note a key starts keeps a place in the queue for
        its note-off from the moment it is queued until that note-off is queued, so
        the note-offs of whatever sounds or is about to sound always fit: a press
        whose notes and note-offs would not fit starts nothing (its release then
        ends nothing). Note-offs of keys that started nothing, which only repeat
        a silence, are dropped once the queue and the kept places reach
        courtesyNoteOffLimit. */
    static constexpr int queueCapacity = 4096;
    static constexpr int courtesyNoteOffLimit = queueCapacity - 2 * 128 * Chord::maxNotes;

    static constexpr int numChannels = 16;
    static constexpr int numNotes = 128;

    ChordPlayer();
    ~ChordPlayer() override;

    //==============================================================================
    // Audio thread.

    /** Carries out a bank change posted by setChordBank. Call at the top of a block. */
    void beginBlock() noexcept;

    /** Lowers the delay of every queued event by the block's length. */
    void lowerDelays (int milliseconds) noexcept;

    /** A key was pressed on the given channel (1 to 16). */
    void noteOn (uint8_t key, int channel) noexcept;

    /** A key was released on the given channel (1 to 16). It ends what the key's
        press started, and a note that passThrough let out on this channel while
        no bank was playing. */
    void noteOff (uint8_t key, int channel) noexcept;

    /** A note message that went downstream untouched because no bank was playing
        (on: a note-on of velocity above 0). Keeps the key's held flag and the note's
        place among the sounding notes, so that the key's release ends that note
        once a bank plays, and a release without a bank lets go of the key. */
    void passThrough (uint8_t key, int channel, bool on) noexcept;

    /** The next due event (remaining delay 2 ms or less), or nothing. */
    std::optional<ScheduledNote> popNextEvent() noexcept;

    /** True when the audio thread plays a bank (as of the last beginBlock). */
    bool hasBank() const noexcept { return audioBank != nullptr; }

    /** Emitted note-ons of this channel (1 to 16; others are limited) and pitch not yet matched by a note-off. */
    int getSoundingCount (int channel, int pitch) const noexcept;

    int getNumScheduled() const noexcept { return queueEnd - queueStart; }
    const ScheduledNote& getScheduled (int index) const noexcept { return scheduled[(size_t) (queueStart + index)]; }

    /** Set by a bank change; the processor sends the all-notes-off controllers at its next block and clears it. */
    bool allNotesOffPending = false;

    /** Channels (bit 0 = channel 1) that had notes sounding when the pending bank change silenced them. */
    uint16_t silencedChannels = 0;

    //==============================================================================
    // Other threads.

    /** Selects the bank to play (possibly none). Changing from one bank to a different
        object (none included) silences every sounding note at the next block. */
    void setChordBank (std::shared_ptr<tolvo::ChordBank> newBank);

    /** The bank last selected. */
    std::shared_ptr<tolvo::ChordBank> getChordBank() const;

    /** The last key whose note-on was taken, if any. */
    std::optional<uint8_t> getLastTriggerKey() const noexcept;

    /** True while the key is pressed and not yet released. */
    bool isInputHeld (int key) const noexcept;

    /** Sets the strum direction (0 up, 1 down, 2 alternating, 3 random); 0 and 1 also set nextDescending. */
    void setStrumDirection (int32_t direction) noexcept;

    /** Subscribes to inputNoteEvents. */
    [[nodiscard]] std::shared_ptr<int> addInputNoteListener (std::function<void (uint8_t, bool)> callback);

    /** Hands the waiting key and note events to the channels now (message thread). */
    void deliverPendingEvents();

    //==============================================================================
    TolvoBroadcaster<uint8_t, bool> inputNoteEvents;  // key, pressed
    TolvoBroadcaster<uint8_t, bool> outputNoteEvents; // note, on

    std::atomic<int32_t> strumDelayMs { 5 };
    std::atomic<double> strumHumanize { 0.0 };
    std::atomic<int32_t> strumDirection { 3 };
    std::atomic<int32_t> nextDescending { 0 };
    std::atomic<uint8_t> velocityLevel { 80 };
    std::atomic<uint8_t> velocityHumanize { 0 };

private:
    //==============================================================================
    /** A bank change on its way to the audio thread; owned by the posting side. */
    struct BankRequest
    {
        std::shared_ptr<tolvo::ChordBank> bank;
        bool silence = false;
        uint64_t sequence = 0;
    };

    /** What one held key started: the (channel, pitch) of each chord note and whether it sounded yet. */
    struct KeyVoice
    {
        uint8_t channel = 1;
        uint8_t numNotes = 0;
        bool passThrough = false;
        std::array<uint8_t, Chord::maxNotes> pitch {};
        std::array<bool, Chord::maxNotes> sounded {};
    };

    struct NoteEvent
    {
        uint8_t note = 0;
        bool on = false;
        bool isOutput = false;
    };

    void timerCallback() override;
    void releaseRetiredRequests();

    void applyBankChange (const BankRequest& request) noexcept;
    void orderStrumNotes (int8_t* notes, int count) noexcept;
    void queueChordNotes (uint8_t key, const Chord& chord) noexcept;
    void queueNoteOffsForUnstartedKey (uint8_t key, int channel) noexcept;
    /** How a batch of events finds room in the queue. */
    enum class Room
    {
        noteOns,         // each takes its place and keeps one for its note-off, or the batch is refused
        owedNoteOffs,    // takes the places kept by the notes they end
        courtesyNoteOffs // only below courtesyNoteOffLimit; the rest are dropped
    };

    /** Queues the notes, reordering the array by delay; false when the batch was refused. */
    bool enqueue (ScheduledNote* notes, int count, Room room) noexcept;
    bool endPassedThroughNote (uint8_t key, int channel, bool onAnyChannel) noexcept;
    void removePendingNoteOns (uint8_t key) noexcept;
    int& soundingCount (int channel, int pitch) noexcept;
    void postEvent (uint8_t note, bool on, bool isOutput) noexcept;
    void countChordTrigger() noexcept;

    // Counts chord triggers for telemetry (lock-free).
    TolvoApp& app;

    //==============================================================================
    // Audio-thread state.
    tolvo::ChordBank* audioBank = nullptr;
    std::array<ScheduledNote, queueCapacity> scheduled {};
    int queueStart = 0, queueEnd = 0;
    std::array<std::array<int, numNotes>, numChannels> outputCount {};
    std::array<KeyVoice, numNotes> voices {};
    std::array<uint16_t, numNotes> passedThrough {}; // per key, channels (bit 0 = channel 1) where it sounds unchanged
    int owedNoteOffs = 0;                            // notes of voices plus passed-through notes: the places kept for their note-offs
    juce::Random random;

    // Written on the audio thread, read elsewhere.
    std::array<std::atomic<uint8_t>, numNotes> inputHeld {};
    std::atomic<int> lastTriggerKey { -1 };
    std::atomic<uint64_t> adoptedSequence { 0 };

    // The hand-over of bank changes.
    std::atomic<BankRequest*> pendingRequest { nullptr };
    mutable std::mutex requestLock; // never taken on the audio thread
    std::vector<std::unique_ptr<BankRequest>> requests;
    std::shared_ptr<tolvo::ChordBank> bank;
    uint64_t nextSequence = 1;

    RealtimeFifo<NoteEvent, 8192> noteEvents;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordPlayer)
};
