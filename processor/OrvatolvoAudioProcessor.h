// The plug-in's audio processor: an instrument with MIDI in and out and a
// silent output bus. Its chord engine turns host keys into chord notes.
#pragma once

#include "core/ChordModel.h"
#include "core/TolvoBroadcaster.h"
#include "processor/ChordPlayer.h"
#include "processor/RealtimeFifo.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class TolvoApp;

//==============================================================================
/** The host-facing object of one plug-in instance.

    It selects banks (from the session history or a chord pack), keeps the selected
    bank and the player settings in a 26-byte state, and on the audio thread turns
    the host's MIDI and the notes clicked on the input keyboard into chord notes
    through its ChordPlayer. Selections run on the message thread or a host thread;
    processBlock never allocates, frees or waits: clicked notes reach it through a
    lock-free FIFO and its log lines leave it through another, written from a timer
    on the message thread.
*/
class OrvatolvoAudioProcessor : public juce::AudioProcessor,
                                private juce::Timer
{
public:
    /** Tags in the top byte of a bank reference. */
    static constexpr uint64_t historyTag = 1;
    static constexpr uint64_t packTag = 2;

    /** Size of the state that getStateInformation writes. */
    static constexpr int stateSize = 26;

    /** The velocity of a note clicked on the input keyboard (0.8 of full scale). */
    static constexpr uint8_t uiNoteVelocity = 102;

    OrvatolvoAudioProcessor();
    ~OrvatolvoAudioProcessor() override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    const juce::String getName() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    double getTailLengthSeconds() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    /** Feeds a note-on or note-off to the player; other messages are ignored. Audio thread. */
    void handleMidiMessage (const juce::MidiMessage& message) noexcept;

    /** Selects the bank of a history entry (oldest first); an index without a bank selects nothing. */
    void selectBankFromHistory (uint64_t index);

    /** Selects a new bank made from a pack's bank; out-of-range indices select nothing. */
    void selectBankFromPack (uint64_t packIndex, uint64_t bankIndex);

    /** Selects the newest history entry whose request succeeded, if any. */
    void selectLatestBank();

    /** A click on the input keyboard: a note-on (velocity 102) or note-off on channel 1,
        played at the next block that has a bank. Message thread. */
    void triggerNoteFromUi (uint8_t note, bool on);

    /** The selected bank, or none. Any thread but the audio thread. */
    std::shared_ptr<tolvo::ChordBank> getCurrentBank() const;

    /** The reference of the selected bank (0 for none). Any thread. */
    uint64_t getBankRef() const noexcept { return bankRef.load (std::memory_order_acquire); }

    /** Makes a bank reference. */
    static uint64_t makeHistoryRef (uint64_t index) noexcept;
    static uint64_t makePackRef (uint64_t packIndex, uint64_t bankIndex) noexcept;

    /** Writes the waiting log lines now (message thread); a timer also does it. */
    void writePendingLogLines();

    //==============================================================================
    juce::MidiKeyboardState outputKeyboardState;
    juce::MidiKeyboardState inputKeyboardState;
    TolvoApp* const app;

    /** Posted (on the message thread) whenever the selection changes: the bank (or none) and its reference. */
    TolvoBroadcaster<std::shared_ptr<tolvo::ChordBank>, uint64_t> bankSelected;

    ChordPlayer player;
    juce::PluginHostType hostType;

private:
    //==============================================================================
    struct UiNote
    {
        uint8_t note = 0;
        bool on = false;
    };

    enum class LogKind : uint8_t
    {
        inputOn,
        inputOff,
        allNotesOff,
        emitting
    };

    struct LogLine
    {
        LogKind kind = LogKind::inputOn;
        int value = 0;
    };

    void timerCallback() override;
    void select (std::shared_ptr<tolvo::ChordBank> bank, uint64_t ref);
    void handleNoteData (const uint8_t* data, int numBytes) noexcept;
    void notePassedThrough (const uint8_t* data, int numBytes) noexcept;
    void addSilencingControllers (int& numAdded) noexcept;
    void writeEvent (const ScheduledNote& note, int& numAdded) noexcept;
    int nextBlockLengthMs (int numSamples) noexcept;
    void log (LogKind kind, int value) noexcept;

    static constexpr int uiNoteCapacity = 512;

    mutable std::mutex selectionLock; // never taken on the audio thread
    std::shared_ptr<tolvo::ChordBank> currentBank;
    std::atomic<uint64_t> bankRef { 0 };

    juce::MidiBuffer outgoingMidi;
    RealtimeFifo<UiNote, uiNoteCapacity> uiNotes;
    std::array<bool, 128> uiNoteQueuedOn {}; // message thread: a queued press still owes its release
    RealtimeFifo<LogLine, 2048> logLines;
    std::atomic<int> droppedLogLines { 0 };

    double blockSampleRate = 0.0;
    double blockCarryMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvatolvoAudioProcessor)
};
