#include "processor/ChordPlayer.h"

#include "core/TolvoApp.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

namespace
{
// An event is due once its remaining delay is this many milliseconds or less.
constexpr int dueWithinMs = 2;

// Delays stay inside this range, so outside settings (a restored state may hold
// any strum delay) and long blocks can never overflow the 32-bit arithmetic.
constexpr int64_t maxDelayMs = int64_t (1) << 30;

// The velocity of every note-off the engine makes.
constexpr uint8_t noteOffVelocity = 100;

uint8_t limitPitch (int value) noexcept { return (uint8_t) juce::jlimit (0, 127, value); }

// A note-on with velocity 0 would be read downstream as a note-off.
uint8_t limitNoteOnVelocity (int value) noexcept { return (uint8_t) juce::jlimit (1, 127, value); }

int channelIndex (int channel) noexcept { return juce::jlimit (0, ChordPlayer::numChannels - 1, channel - 1); }
} // namespace

//==============================================================================
ChordPlayer::ChordPlayer()
    : app (TolvoApp::getInstance())
{
    startTimer (15);
}

ChordPlayer::~ChordPlayer()
{
    stopTimer();
}

//==============================================================================
void ChordPlayer::beginBlock() noexcept
{
    if (auto* request = pendingRequest.exchange (nullptr, std::memory_order_acq_rel))
    {
        applyBankChange (*request);
        adoptedSequence.store (request->sequence, std::memory_order_release);
    }
}

void ChordPlayer::applyBankChange (const BankRequest& request) noexcept
{
    if (request.silence)
    {
        queueStart = queueEnd = 0;

        std::array<bool, numNotes> pitchSilenced {};

        for (int channel = 0; channel < numChannels; ++channel)
        {
            for (int pitch = 0; pitch < numNotes; ++pitch)
            {
                auto& count = outputCount[(size_t) channel][(size_t) pitch];

                if (count > 0)
                {
                    count = 0;
                    pitchSilenced[(size_t) pitch] = true;
                    silencedChannels = (uint16_t) (silencedChannels | (1u << channel));
                }
            }
        }

        for (int pitch = 0; pitch < numNotes; ++pitch)
            if (pitchSilenced[(size_t) pitch])
                postEvent ((uint8_t) pitch, false, true);

        // The notes that held keys started are silenced now, the passed-through
        // ones included; a key held across the change is released later against
        // the new bank.
        for (auto& voice : voices)
            voice = {};

        passedThrough.fill (0);
        owedNoteOffs = 0;

        allNotesOffPending = true;
    }

    audioBank = request.bank.get();
}

void ChordPlayer::lowerDelays (int milliseconds) noexcept
{
    const auto step = juce::jlimit (int64_t (0), maxDelayMs, (int64_t) milliseconds);

    for (int i = queueStart; i < queueEnd; ++i)
    {
        auto& delay = scheduled[(size_t) i].delayMs;
        delay = (int32_t) std::max (-maxDelayMs, (int64_t) delay - step);
    }
}

//==============================================================================
void ChordPlayer::noteOn (uint8_t key, int channel) noexcept
{
    key &= 0x7f;
    auto& held = inputHeld[key];

    if (held.load (std::memory_order_relaxed) != 0)
        return;

    held.store (1, std::memory_order_relaxed);
    lastTriggerKey.store (key, std::memory_order_relaxed);
    postEvent (key, true, false);

    auto& voice = voices[key];
    voice = {};
    voice.channel = (uint8_t) juce::jlimit (0, 255, channel);

    if (audioBank != nullptr)
    {
        if (const auto* chord = audioBank->getChordForKey (key))
        {
            countChordTrigger();
            queueChordNotes (key, *chord);
            return;
        }
    }

    // A key without a chord passes through as itself.
    ScheduledNote note;
    note.pitch = key;
    note.triggerKey = key;
    note.isOn = true;
    note.channel = voice.channel;
    note.velocity = limitNoteOnVelocity (velocityLevel.load (std::memory_order_relaxed));
    note.delayMs = 0;
    note.slot = -1;

    if (enqueue (&note, 1, Room::noteOns))
    {
        ++owedNoteOffs;
        voice.numNotes = 1;
        voice.passThrough = true;
        voice.pitch[0] = key;
    }
}

void ChordPlayer::queueChordNotes (uint8_t key, const Chord& chord) noexcept
{
    const auto count = (int) std::min<uint64_t> (chord.numNotes, Chord::maxNotes);
    std::array<int8_t, Chord::maxNotes> ordered {};
    std::copy_n (chord.notes.begin(), count, ordered.begin());
    orderStrumNotes (ordered.data(), count);

    const auto transpose = (int) chord.transpose.load (std::memory_order_relaxed);
    const auto delay = strumDelayMs.load (std::memory_order_relaxed);
    const auto humanize = strumHumanize.load (std::memory_order_relaxed);
    const auto level = (int) velocityLevel.load (std::memory_order_relaxed);
    const auto velocitySpread = (int) velocityHumanize.load (std::memory_order_relaxed);

    // The step's random spread. A restored state may hold any delay and humanize
    // (0 x infinity is NaN): a product that is not a finite positive number
    // counts as no humanize, and a large one is limited before it becomes an integer.
    int spread = 0;
    const auto product = (double) delay * humanize;

    if (humanize > 0.0 && std::isfinite (product) && product > 0.0)
        spread = (int) std::round (std::min (product, (double) maxDelayMs / 2));

    auto& voice = voices[key];
    std::array<ScheduledNote, Chord::maxNotes> batch {};

    for (int i = 0; i < count; ++i)
    {
        int64_t step = delay;

        if (spread > 0)
            step += random.nextInt (juce::Range<int> (-spread, spread));

        int velocity = level;

        if (velocitySpread != 0)
            velocity += random.nextInt (juce::Range<int> (-velocitySpread, velocitySpread));

        auto& note = batch[(size_t) i];
        note.pitch = limitPitch ((int) ordered[(size_t) i] + transpose);
        note.triggerKey = key;
        note.isOn = true;
        note.channel = voice.channel;
        note.velocity = limitNoteOnVelocity (velocity);
        note.delayMs = (int32_t) juce::jlimit (int64_t (0), maxDelayMs, (int64_t) i * step);
        note.slot = (int8_t) i;
    }

    if (! enqueue (batch.data(), count, Room::noteOns))
        return;

    // The batch is in queue order now; each note knows its place in the chord.
    owedNoteOffs += count;
    voice.numNotes = (uint8_t) count;

    for (int i = 0; i < count; ++i)
        voice.pitch[(size_t) batch[(size_t) i].slot] = batch[(size_t) i].pitch;
}

void ChordPlayer::orderStrumNotes (int8_t* notes, int count) noexcept
{
    const auto direction = strumDirection.load (std::memory_order_relaxed);

    if (direction == 3)
    {
        using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
        const auto ticks = std::chrono::duration_cast<Ticks> (std::chrono::system_clock::now().time_since_epoch()).count();
        std::mt19937 generator ((uint32_t) ticks);
        std::shuffle (notes, notes + count, generator);
        return;
    }

    if (nextDescending.load (std::memory_order_relaxed) == 0)
        std::sort (notes, notes + count, [] (int8_t a, int8_t b) { return a < b; });
    else
        std::sort (notes, notes + count, [] (int8_t a, int8_t b) { return (uint8_t) a > (uint8_t) b; });

    if (direction == 2)
        nextDescending.store (nextDescending.load (std::memory_order_relaxed) == 0 ? 1 : 0, std::memory_order_relaxed);
}

//==============================================================================
void ChordPlayer::noteOff (uint8_t key, int channel) noexcept
{
    key &= 0x7f;
    inputHeld[key].store (0, std::memory_order_relaxed);
    postEvent (key, false, false);

    auto& voice = voices[key];
    const auto endedPassedThroughNote = endPassedThroughNote (key, channel, voice.numNotes == 0);

    if (voice.numNotes == 0)
    {
        if (! endedPassedThroughNote)
            queueNoteOffsForUnstartedKey (key, channel);

        return;
    }

    std::array<ScheduledNote, Chord::maxNotes> batch {};

    for (auto& note : batch)
    {
        note.triggerKey = key;
        note.isOn = false;
        note.channel = voice.channel;
        note.velocity = noteOffVelocity;
        note.delayMs = 0;
    }

    if (voice.passThrough)
    {
        // The key's own note-on is queued with no delay, so it goes out just before this note-off.
        batch[0].pitch = voice.pitch[0];
        batch[0].endsSoundingNote = true;
        enqueue (batch.data(), 1, Room::owedNoteOffs);
    }
    else
    {
        // Release exactly what the press started, whatever the bank or transpose say now.
        removePendingNoteOns (key);

        for (int i = 0; i < voice.numNotes; ++i)
        {
            batch[(size_t) i].pitch = voice.pitch[(size_t) i];
            batch[(size_t) i].endsSoundingNote = voice.sounded[(size_t) i];
        }

        enqueue (batch.data(), voice.numNotes, Room::owedNoteOffs);
    }

    owedNoteOffs -= voice.numNotes;
    voice = {};
}

bool ChordPlayer::endPassedThroughNote (uint8_t key, int channel, bool onAnyChannel) noexcept
{
    // A note that went out unchanged while no bank played ends with its key's
    // release: the one on the release's channel, or, when the key started nothing
    // else, the one on the lowest channel (a release ends its key on any channel).
    auto& channels = passedThrough[key];
    auto index = channelIndex (channel);

    if ((channels & (1u << index)) == 0)
    {
        if (channels == 0 || ! onAnyChannel)
            return false;

        for (index = 0; (channels & (1u << index)) == 0; ++index)
        {
        }
    }

    channels = (uint16_t) (channels & ~(1u << index));
    --owedNoteOffs;

    ScheduledNote note;
    note.pitch = key;
    note.triggerKey = key;
    note.isOn = false;
    note.channel = (uint8_t) (index + 1);
    note.velocity = noteOffVelocity;
    note.delayMs = 0;
    note.endsSoundingNote = true;
    enqueue (&note, 1, Room::owedNoteOffs);
    return true;
}

void ChordPlayer::passThrough (uint8_t key, int channel, bool on) noexcept
{
    key &= 0x7f;
    const auto bit = (uint16_t) (1u << channelIndex (channel));
    auto& channels = passedThrough[key];

    if (on)
    {
        inputHeld[key].store (1, std::memory_order_relaxed);

        // Without a bank nothing else is queued or owed, so there is always room.
        if ((channels & bit) == 0 && getNumScheduled() + owedNoteOffs < queueCapacity)
        {
            channels = (uint16_t) (channels | bit);
            ++soundingCount (channel, key);
            ++owedNoteOffs;
        }

        return;
    }

    if (inputHeld[key].exchange (0, std::memory_order_relaxed) != 0)
        postEvent (key, false, false);

    if ((channels & bit) != 0)
    {
        channels = (uint16_t) (channels & ~bit);
        auto& count = soundingCount (channel, key);
        count = std::max (0, count - 1);
        --owedNoteOffs;
    }
}

void ChordPlayer::queueNoteOffsForUnstartedKey (uint8_t key, int channel) noexcept
{
    // Nothing this key started is sounding, so these note-offs only go out where
    // nothing else sounds their pitch.
    std::array<ScheduledNote, Chord::maxNotes> batch {};

    for (auto& note : batch)
    {
        note.pitch = key;
        note.triggerKey = key;
        note.isOn = false;
        note.channel = (uint8_t) juce::jlimit (0, 255, channel);
        note.velocity = noteOffVelocity;
        note.delayMs = 0;
        note.endsSoundingNote = false;
    }

    if (audioBank != nullptr)
    {
        if (const auto* chord = audioBank->getChordForKey (key))
        {
            const auto count = (int) std::min<uint64_t> (chord->numNotes, Chord::maxNotes);
            const auto transpose = (int) chord->transpose.load (std::memory_order_relaxed);

            for (int i = 0; i < count; ++i)
                batch[(size_t) i].pitch = limitPitch ((int) chord->notes[(size_t) i] + transpose);

            enqueue (batch.data(), count, Room::courtesyNoteOffs);
            return;
        }
    }

    enqueue (batch.data(), 1, Room::courtesyNoteOffs);
}

void ChordPlayer::removePendingNoteOns (uint8_t key) noexcept
{
    auto out = queueStart;

    for (int i = queueStart; i < queueEnd; ++i)
    {
        const auto& note = scheduled[(size_t) i];

        if (! (note.isOn && note.triggerKey == key && note.slot >= 0))
            scheduled[(size_t) out++] = note;
    }

    queueEnd = out;
}

//==============================================================================
bool ChordPlayer::enqueue (ScheduledNote* notes, int count, Room room) noexcept
{
    // The queue never holds more than queueCapacity minus the places kept for owed
    // note-offs, so the owed ones always fit.
    const auto used = getNumScheduled() + owedNoteOffs;
    auto kept = count;

    if (room == Room::noteOns && used + 2 * count > queueCapacity)
        return false;

    if (room == Room::courtesyNoteOffs)
        kept = juce::jlimit (0, count, courtesyNoteOffLimit - used);

    if (getNumScheduled() + kept > queueCapacity)
    {
        // Cannot happen while the places are kept as above.
        jassertfalse;
        return false;
    }

    if (queueEnd + kept > queueCapacity)
    {
        std::copy (scheduled.begin() + queueStart, scheduled.begin() + queueEnd, scheduled.begin());
        queueEnd -= queueStart;
        queueStart = 0;
    }

    // Stable by delay (few notes, no allocation), then merged in from the back: an
    // event goes after every queued one due no later, so equal delays keep the
    // order in which they were queued.
    for (int i = 1; i < kept; ++i)
        for (int j = i; j > 0 && notes[j - 1].delayMs > notes[j].delayMs; --j)
            std::swap (notes[j - 1], notes[j]);

    auto from = queueEnd - 1;
    auto to = queueEnd + kept - 1;

    for (auto next = kept - 1; next >= 0; --to)
    {
        if (from >= queueStart && scheduled[(size_t) from].delayMs > notes[next].delayMs)
            scheduled[(size_t) to] = scheduled[(size_t) from--];
        else
            scheduled[(size_t) to] = notes[next--];
    }

    queueEnd += kept;
    return true;
}

std::optional<ScheduledNote> ChordPlayer::popNextEvent() noexcept
{
    while (queueStart < queueEnd && scheduled[(size_t) queueStart].delayMs <= dueWithinMs)
    {
        const auto note = scheduled[(size_t) queueStart++];

        if (queueStart == queueEnd)
            queueStart = queueEnd = 0;

        auto& count = soundingCount (note.channel, note.pitch);

        if (note.isOn)
        {
            ++count;

            auto& voice = voices[note.triggerKey];

            if (note.slot >= 0 && note.slot < voice.numNotes)
            {
                voice.sounded[(size_t) note.slot] = true;
            }
        }
        else if (note.endsSoundingNote)
        {
            count = std::max (0, count - 1);

            if (count > 0)
                continue; // another note-on of this pitch is still sounding
        }
        else if (count > 0)
        {
            continue; // this note never sounded, and another one of its pitch is sounding
        }

        postEvent (note.pitch, note.isOn, true);
        return note;
    }

    return std::nullopt;
}

int& ChordPlayer::soundingCount (int channel, int pitch) noexcept
{
    return outputCount[(size_t) channelIndex (channel)][(size_t) (pitch & 0x7f)];
}

int ChordPlayer::getSoundingCount (int channel, int pitch) const noexcept
{
    return outputCount[(size_t) channelIndex (channel)][(size_t) juce::jlimit (0, 127, pitch)];
}

//==============================================================================
void ChordPlayer::postEvent (uint8_t note, bool on, bool isOutput) noexcept
{
    // Display events only: when the message thread falls this far behind, the
    // newest ones are dropped.
    noteEvents.push ({ note, on, isOutput });
}

void ChordPlayer::countChordTrigger() noexcept
{
    app.countChordTrigger();
}

//==============================================================================
void ChordPlayer::setChordBank (std::shared_ptr<tolvo::ChordBank> newBank)
{
    const std::scoped_lock sl (requestLock);

    if (newBank == bank)
        return;

    auto request = std::make_unique<BankRequest>();
    request->bank = newBank;
    request->sequence = nextSequence++;

    // A change the audio thread has not taken yet is replaced by this one, and
    // its silencing carried over.
    auto* previous = pendingRequest.load (std::memory_order_acquire);

    for (;;)
    {
        request->silence = (bank != nullptr) || (previous != nullptr && previous->silence);

        if (pendingRequest.compare_exchange_weak (previous, request.get(), std::memory_order_acq_rel, std::memory_order_acquire))
            break;
    }

    if (previous != nullptr)
        requests.erase (std::remove_if (requests.begin(), requests.end(), [previous] (const auto& r) { return r.get() == previous; }),
                        requests.end());

    requests.push_back (std::move (request));
    bank = std::move (newBank);
    releaseRetiredRequests();
}

void ChordPlayer::releaseRetiredRequests()
{
    // The audio thread takes changes in order and only ever reads the bank of the
    // last one it took, so every older change can go.
    const auto adopted = adoptedSequence.load (std::memory_order_acquire);
    requests.erase (std::remove_if (requests.begin(), requests.end(), [adopted] (const auto& r) { return r->sequence < adopted; }),
                    requests.end());
}

std::shared_ptr<tolvo::ChordBank> ChordPlayer::getChordBank() const
{
    const std::scoped_lock sl (requestLock);
    return bank;
}

std::optional<uint8_t> ChordPlayer::getLastTriggerKey() const noexcept
{
    const auto key = lastTriggerKey.load (std::memory_order_relaxed);
    return key < 0 ? std::nullopt : std::optional<uint8_t> ((uint8_t) key);
}

bool ChordPlayer::isInputHeld (int key) const noexcept
{
    return key >= 0 && key < numNotes && inputHeld[(size_t) key].load (std::memory_order_relaxed) != 0;
}

void ChordPlayer::setStrumDirection (int32_t direction) noexcept
{
    if (direction == 0 || direction == 1)
        nextDescending.store (direction, std::memory_order_relaxed);

    strumDirection.store (direction, std::memory_order_relaxed);
}

std::shared_ptr<int> ChordPlayer::addInputNoteListener (std::function<void (uint8_t, bool)> callback)
{
    return inputNoteEvents.addListener (std::move (callback));
}

//==============================================================================
void ChordPlayer::deliverPendingEvents()
{
    NoteEvent event;

    for (auto count = noteEvents.getNumReady(); count > 0 && noteEvents.pop (event); --count)
    {
        if (event.isOutput)
            outputNoteEvents.send (event.note, event.on);
        else
            inputNoteEvents.send (event.note, event.on);
    }
}

void ChordPlayer::timerCallback()
{
    deliverPendingEvents();

    const std::scoped_lock sl (requestLock);
    releaseRetiredRequests();
}
