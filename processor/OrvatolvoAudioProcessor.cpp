#include "processor/OrvatolvoAudioProcessor.h"

#include "core/TolvoApp.h"
#include "ui/OrvatolvoAudioProcessorEditor.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace
{
// Room for the largest block: every queued event (with the note-off that goes
// before each note-on), the silencing controllers of 16 channels, and the
// host's messages passed through. A MidiBuffer event takes 6 bytes plus its data.
constexpr size_t outgoingMidiBytes = (size_t) (ChordPlayer::queueCapacity * 2 + 64 + 1024) * 9;

// Delays are whole milliseconds; a block longer than this counts as this long.
constexpr double maxBlockMs = double (1 << 30);

//==============================================================================
/** The start-up job of one processor: 3000 ms after construction it starts a short
    thread that sends telemetry and refreshes the packs through the application
    object. It never refers to its processor, which may be gone by then, and is
    deleted when it fires or when JUCE shuts down, whichever comes first. */
class StartupJob final : private juce::Timer,
                         private juce::DeletedAtShutdown
{
public:
    static void schedule() { new StartupJob(); }

    ~StartupJob() override { stopTimer(); }

private:
    StartupJob() { startTimer (3000); }

    void timerCallback() override
    {
        stopTimer();
        // A plain detached thread: it only starts the two requests (which run on
        // the client's own joinable threads) and ends. JUCE 7.0.5's Thread::launch
        // can touch its thread object after that object has deleted itself.
        std::thread ([] {
            auto& app = TolvoApp::getInstance();
            app.sendTelemetry();
            app.loadPacks();
        })
            .detach();
        delete this;
    }

    JUCE_DECLARE_NON_COPYABLE (StartupJob)
};

/** The user's two-letter language as the system gives it, or "en". Where the system
    names its language in words rather than as an ISO 639 code, "en" is taken too. */
juce::String systemLanguageCode()
{
    const auto language = juce::SystemStats::getUserLanguage().trim();

    if (language.length() >= 2 && language.length() <= 3 && language.containsOnly ("abcdefghijklmnopqrstuvwxyz"))
        return language;

    return "en";
}

void writeLittleEndian (uint8_t* destination, uint64_t value, int numBytes) noexcept
{
    for (int i = 0; i < numBytes; ++i)
        destination[i] = (uint8_t) (value >> (8 * i));
}

uint64_t readLittleEndian (const uint8_t* source, int numBytes) noexcept
{
    uint64_t value = 0;

    for (int i = 0; i < numBytes; ++i)
        value |= (uint64_t) source[i] << (8 * i);

    return value;
}
} // namespace

//==============================================================================
OrvatolvoAudioProcessor::OrvatolvoAudioProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      app (&TolvoApp::getInstance())
{
    outgoingMidi.ensureSize (outgoingMidiBytes);

    app->setPluginHostDesc (hostType.getHostDescription());

    StartupJob::schedule();

    app->ensureLoaded();
    auto language = app->getLanguage();

    if (language.isEmpty())
        language = systemLanguageCode();

    app->setLanguage (language);

    startTimer (50);
}

OrvatolvoAudioProcessor::~OrvatolvoAudioProcessor()
{
    stopTimer();

    if (app->dirty.load())
        app->save();

    writePendingLogLines();
}

//==============================================================================
void OrvatolvoAudioProcessor::prepareToPlay (double, int)
{
    outgoingMidi.ensureSize (outgoingMidiBytes);
}

void OrvatolvoAudioProcessor::releaseResources() {}

bool OrvatolvoAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

//==============================================================================
void OrvatolvoAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();

    player.beginBlock();

    // Without a bank the host's MIDI passes untouched, unless the change that
    // dropped the bank still has to silence what was sounding. The player still
    // learns which keys went through, so that their releases end those notes
    // once a bank plays.
    if (! player.hasBank())
    {
        for (const auto metadata : midiMessages)
            notePassedThrough (metadata.data, metadata.numBytes);

        if (! player.allNotesOffPending)
            return;
    }

    outgoingMidi.clear();
    int numAdded = 0;

    if (! player.hasBank())
    {
        addSilencingControllers (numAdded);

        for (const auto metadata : midiMessages)
            outgoingMidi.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition);

        midiMessages.swapWith (outgoingMidi);
        return;
    }

    player.lowerDelays (nextBlockLengthMs (buffer.getNumSamples()));

    // The clicks queued before this block, then the host's notes.
    UiNote click;

    for (auto waiting = uiNotes.getNumReady(); waiting > 0 && uiNotes.pop (click); --waiting)
    {
        const uint8_t data[] { (uint8_t) (click.on ? 0x90 : 0x80), (uint8_t) (click.note & 0x7f), click.on ? uiNoteVelocity : (uint8_t) 0 };
        handleNoteData (data, 3);
    }

    for (const auto metadata : midiMessages)
        handleNoteData (metadata.data, metadata.numBytes);

    addSilencingControllers (numAdded);

    while (const auto note = player.popNextEvent())
        writeEvent (*note, numAdded);

    if (numAdded > 0)
        log (LogKind::emitting, numAdded);

    // Every other incoming message (controllers, pitch bend and the like) is dropped while a bank is selected.
    midiMessages.swapWith (outgoingMidi);
}

void OrvatolvoAudioProcessor::addSilencingControllers (int& numAdded) noexcept
{
    if (! player.allNotesOffPending)
        return;

    player.allNotesOffPending = false;
    log (LogKind::allNotesOff, 0);

    // Channel 1 always, then every other channel that had notes sounding.
    const auto channels = (uint16_t) (player.silencedChannels | 1u);
    player.silencedChannels = 0;

    for (int channel = 0; channel < ChordPlayer::numChannels; ++channel)
    {
        if ((channels & (1u << channel)) == 0)
            continue;

        const uint8_t allNotesOff[] { (uint8_t) (0xb0 + channel), 0x7b, 0x00 };
        const uint8_t allSoundOff[] { (uint8_t) (0xb0 + channel), 0x78, 0x00 };
        outgoingMidi.addEvent (allNotesOff, 3, 0);
        outgoingMidi.addEvent (allSoundOff, 3, 0);
        numAdded += 2;
    }
}

void OrvatolvoAudioProcessor::writeEvent (const ScheduledNote& note, int& numAdded) noexcept
{
    const auto channel = (uint8_t) juce::jlimit (0, 15, (int) note.channel - 1);
    const auto velocity = (uint8_t) juce::jmin (127, (int) note.velocity);
    const auto pitch = (uint8_t) (note.pitch & 0x7f);

    const uint8_t noteOff[] { (uint8_t) (0x80 + channel), pitch, velocity };

    if (note.isOn)
    {
        if (player.getSoundingCount (note.channel, pitch) > 0)
        {
            outgoingMidi.addEvent (noteOff, 3, 0);
            ++numAdded;
        }

        const uint8_t noteOn[] { (uint8_t) (0x90 + channel), pitch, velocity };
        outgoingMidi.addEvent (noteOn, 3, 0);
    }
    else
    {
        outgoingMidi.addEvent (noteOff, 3, 0);
    }

    ++numAdded;
}

int OrvatolvoAudioProcessor::nextBlockLengthMs (int numSamples) noexcept
{
    const auto sampleRate = getSampleRate();

    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return 0;

    if (sampleRate != blockSampleRate)
    {
        blockSampleRate = sampleRate;
        blockCarryMs = 0.0;
    }

    // Whole milliseconds per block, rounded, with the rounding error carried into
    // the next block so that short or uneven blocks still add up to real time.
    const auto exact = blockCarryMs + 1000.0 * (double) juce::jmax (0, numSamples) / sampleRate;

    if (! (exact < maxBlockMs))
    {
        blockCarryMs = 0.0;
        return (int) maxBlockMs;
    }

    const auto whole = std::round (exact);
    blockCarryMs = exact - whole;
    return (int) whole;
}

//==============================================================================
void OrvatolvoAudioProcessor::handleMidiMessage (const juce::MidiMessage& message) noexcept
{
    handleNoteData (message.getRawData(), message.getRawDataSize());
}

void OrvatolvoAudioProcessor::handleNoteData (const uint8_t* data, int numBytes) noexcept
{
    if (data == nullptr || numBytes < 3)
        return;

    const auto type = data[0] & 0xf0;
    const auto channel = (data[0] & 0x0f) + 1;
    const auto note = (uint8_t) (data[1] & 0x7f);

    if (type == 0x90 && data[2] > 0)
    {
        log (LogKind::inputOn, note);
        player.noteOn (note, channel);
    }
    else if (type == 0x80 || type == 0x90)
    {
        log (LogKind::inputOff, note);
        player.noteOff (note, channel);
    }
}

void OrvatolvoAudioProcessor::notePassedThrough (const uint8_t* data, int numBytes) noexcept
{
    if (data == nullptr || numBytes < 3)
        return;

    const auto type = data[0] & 0xf0;

    if (type == 0x80 || type == 0x90)
        player.passThrough ((uint8_t) (data[1] & 0x7f), (data[0] & 0x0f) + 1, type == 0x90 && data[2] > 0);
}

//==============================================================================
uint64_t OrvatolvoAudioProcessor::makeHistoryRef (uint64_t index) noexcept
{
    return (index & 0x00ff'ffff'ffff'ffffull) | (historyTag << 56);
}

uint64_t OrvatolvoAudioProcessor::makePackRef (uint64_t packIndex, uint64_t bankIndex) noexcept
{
    return (bankIndex & 0xff'ffff'ffffull) | ((packIndex & 0xffff) << 40) | (packTag << 56);
}

void OrvatolvoAudioProcessor::select (std::shared_ptr<tolvo::ChordBank> bank, uint64_t ref)
{
    // Held while the selection, its reference and the player's bank change together,
    // so a selection on the message thread and a state restore on a host thread
    // cannot interleave. The audio thread never takes it.
    const std::scoped_lock sl (selectionLock);
    currentBank = bank;
    bankRef.store (ref, std::memory_order_release);
    player.setChordBank (bank);
    bankSelected.sendAsync (bank, ref);
}

void OrvatolvoAudioProcessor::selectBankFromHistory (uint64_t index)
{
    app->ensureLoaded();
    const auto entry = app->getHistoryEntry ((size_t) index);

    if (index > (uint64_t) std::numeric_limits<size_t>::max() || ! entry.has_value() || entry->chords == nullptr)
        return;

    const auto ref = makeHistoryRef (index);
    juce::Logger::writeToLog ("Selecting bank from history with index " + juce::String (index) + " ("
                              + juce::String ((int32_t) (uint32_t) ref) + "), name: " + entry->chords->name);
    select (entry->chords, ref);
}

void OrvatolvoAudioProcessor::selectBankFromPack (uint64_t packIndex, uint64_t bankIndex)
{
    if (packIndex > (uint64_t) std::numeric_limits<size_t>::max() || bankIndex > (uint64_t) std::numeric_limits<size_t>::max())
        return;

    auto bank = app->makePackBank ((size_t) packIndex, (size_t) bankIndex);

    if (bank == nullptr)
        return;

    const auto ref = makePackRef (packIndex, bankIndex);
    juce::Logger::writeToLog ("Selecting bank from pack " + juce::String (packIndex) + ":" + juce::String (bankIndex) + " ("
                              + juce::String ((int32_t) (uint32_t) ref) + "), name: " + bank->name);
    select (std::move (bank), ref);
}

void OrvatolvoAudioProcessor::selectLatestBank()
{
    app->ensureLoaded();
    const auto history = app->getHistorySnapshot();

    for (auto i = history.size(); i > 0; --i)
    {
        if (history[i - 1].statusCode == ChordBankResponse::success)
        {
            selectBankFromHistory (i - 1);
            return;
        }
    }
}

std::shared_ptr<tolvo::ChordBank> OrvatolvoAudioProcessor::getCurrentBank() const
{
    const std::scoped_lock sl (selectionLock);
    return currentBank;
}

void OrvatolvoAudioProcessor::triggerNoteFromUi (uint8_t note, bool on)
{
    note &= 0x7f;
    juce::Logger::writeToLog ("Note " + juce::String (note) + " has been triggered " + (on ? "ON" : "OFF") + " via UI");

    // While no bank is selected clicks wait here. A release whose press is waiting
    // always finds room; other clicks are dropped once the FIFO is nearly full.
    const auto owesRelease = ! on && uiNoteQueuedOn[note];
    const auto reserved = (int) uiNoteQueuedOn.size();

    if (! owesRelease && uiNotes.getFreeSpace() <= reserved)
        return;

    if (uiNotes.push ({ note, on }))
        uiNoteQueuedOn[note] = on;
}

//==============================================================================
void OrvatolvoAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (app->dirty.load())
        app->save();

    uint8_t state[stateSize] {};
    uint64_t humanizeBits = 0;
    const auto humanize = player.strumHumanize.load();
    std::memcpy (&humanizeBits, &humanize, sizeof (humanizeBits));

    writeLittleEndian (state, getBankRef(), 8);
    state[8] = player.velocityLevel.load();
    state[9] = player.velocityHumanize.load();
    writeLittleEndian (state + 10, (uint32_t) player.strumDelayMs.load(), 4);
    writeLittleEndian (state + 14, humanizeBits, 8);
    writeLittleEndian (state + 22, (uint32_t) player.strumDirection.load(), 4);

    destData.append (state, sizeof (state));
}

void OrvatolvoAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto* bytes = static_cast<const uint8_t*> (data);

    if (bytes == nullptr || sizeInBytes < 8)
    {
        selectLatestBank();
        return;
    }

    const auto ref = readLittleEndian (bytes, 8);
    const auto tag = ref >> 56;

    if (tag == historyTag)
        selectBankFromHistory (ref & 0x00ff'ffff'ffff'ffffull);
    else if (tag == packTag)
        selectBankFromPack ((ref >> 40) & 0xffff, ref & 0xff'ffff'ffffull);
    else
        select (nullptr, 0);

    if (sizeInBytes < stateSize)
        return;

    // Any values are taken as they are; the player keeps them inside its ranges where it uses them.
    uint64_t humanizeBits = readLittleEndian (bytes + 14, 8);
    double humanize = 0.0;
    std::memcpy (&humanize, &humanizeBits, sizeof (humanize));

    player.velocityLevel = bytes[8];
    player.velocityHumanize = bytes[9];
    player.strumDelayMs = (int32_t) (uint32_t) readLittleEndian (bytes + 10, 4);
    player.strumHumanize = humanize;
    player.setStrumDirection ((int32_t) (uint32_t) readLittleEndian (bytes + 22, 4));
}

//==============================================================================
void OrvatolvoAudioProcessor::log (LogKind kind, int value) noexcept
{
    if (! logLines.push ({ kind, value }))
        droppedLogLines.fetch_add (1, std::memory_order_relaxed);
}

void OrvatolvoAudioProcessor::writePendingLogLines()
{
    LogLine line;

    for (auto waiting = logLines.getNumReady(); waiting > 0 && logLines.pop (line); --waiting)
    {
        switch (line.kind)
        {
            case LogKind::inputOn:
                juce::Logger::writeToLog ("Input note " + juce::String (line.value) + " has been triggered ON");
                break;
            case LogKind::inputOff:
                juce::Logger::writeToLog ("Input note " + juce::String (line.value) + " has been triggered OFF");
                break;
            case LogKind::allNotesOff:
                juce::Logger::writeToLog ("Turning all midi notes off!");
                break;
            case LogKind::emitting:
                juce::Logger::writeToLog ("Emitting " + juce::String (line.value) + " midi events in processBlock");
                break;
        }
    }

    if (const auto dropped = droppedLogLines.exchange (0); dropped > 0)
        juce::Logger::writeToLog ("Dropped " + juce::String (dropped) + " log lines of the audio thread");
}

void OrvatolvoAudioProcessor::timerCallback()
{
    writePendingLogLines();
}

//==============================================================================
juce::AudioProcessorEditor* OrvatolvoAudioProcessor::createEditor()
{
    return new OrvatolvoAudioProcessorEditor (*this);
}

bool OrvatolvoAudioProcessor::hasEditor() const { return true; }
const juce::String OrvatolvoAudioProcessor::getName() const { return JucePlugin_Name; }
bool OrvatolvoAudioProcessor::acceptsMidi() const { return true; }
bool OrvatolvoAudioProcessor::producesMidi() const { return true; }
bool OrvatolvoAudioProcessor::isMidiEffect() const { return false; }
double OrvatolvoAudioProcessor::getTailLengthSeconds() const { return 0.0; }
int OrvatolvoAudioProcessor::getNumPrograms() { return 1; }
int OrvatolvoAudioProcessor::getCurrentProgram() { return 0; }
void OrvatolvoAudioProcessor::setCurrentProgram (int) {}
const juce::String OrvatolvoAudioProcessor::getProgramName (int) { return {}; }
void OrvatolvoAudioProcessor::changeProgramName (int, const juce::String&) {}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OrvatolvoAudioProcessor();
}
