// One plug-in instance as a DAW holds it: prepared on the message thread, its
// blocks processed on a dedicated audio thread, its state taken and restored
// through the VST3 interface. The host-harness tests and tolvo-host drive it.
#pragma once

#include "tools/host/AudioThread.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace tolvo::host
{
/** What the host learns about the plug-in when it scans and instantiates it. */
struct PluginIdentity
{
    juce::String name, manufacturer, version, category, formatName;
    bool isInstrument = false;
    bool acceptsMidi = false;
    bool producesMidi = false;
    bool isMidiEffect = false;
    int numInputChannels = 0;
    int numOutputChannels = 0;
    double tailLengthSeconds = 0.0;
};

/** One audio bus of the instance. */
struct BusInfo
{
    bool isInput = false;
    juce::String name;
    juce::AudioChannelSet defaultLayout;
    juce::AudioChannelSet currentLayout;
    bool enabledByDefault = false;
};

/** A MIDI message with the block it belongs to (fed to or produced by the plug-in). */
struct BlockMidiEvent
{
    int block = 0;
    int samplePosition = 0;
    juce::MidiMessage message;
};

class HostedPlugin final
{
public:
    HostedPlugin (std::unique_ptr<juce::AudioPluginInstance> instance, const juce::PluginDescription& description);

    /** Stops processing and deletes the instance; call on the message thread. */
    ~HostedPlugin();

    juce::AudioPluginInstance& getInstance() noexcept { return *instance; }
    const juce::PluginDescription& getDescription() const noexcept { return description; }

    PluginIdentity getIdentity() const;
    std::vector<BusInfo> getBuses() const;

    /** Whether the plug-in accepts this main output layout (no inputs); asked before prepare. */
    bool supportsOutputLayout (const juce::AudioChannelSet& layout) const;

    /** Switches the main output to this layout; only while not prepared. */
    bool setOutputLayout (const juce::AudioChannelSet& layout);

    /** Prepares for playback (message thread), as a DAW does when the transport starts. */
    void prepare (double sampleRate, int blockSize);

    /** Stops playback (message thread). */
    void release();

    bool isPrepared() const noexcept { return prepared; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }

    /** Processes numBlocks blocks on the audio thread. Events of the input go into
        the block their index names; the result holds every message the plug-in
        produced, with its block index counted from the first block of this call
        plus firstBlockIndex. */
    std::vector<BlockMidiEvent> processBlocks (const std::vector<BlockMidiEvent>& input, int numBlocks, int firstBlockIndex = 0);

    /** Processes one block with these messages and returns what comes out. */
    juce::MidiBuffer processBlock (const juce::MidiBuffer& input);

    /** Starts processing blocks back to back on the audio thread, as a DAW's
        transport does, until stopProcessing. Each block is followed by a pause of
        about the block's duration when paced is true. Meanwhile the message thread
        may change the state or queue MIDI. */
    void startProcessing (bool paced);

    /** Queues a message for the next block while processing runs. Any thread. */
    void queueMidi (const juce::MidiMessage& message);

    /** Stops processing and returns everything the plug-in produced meanwhile,
        with block indices counted from the start. */
    std::vector<BlockMidiEvent> stopProcessing();

    bool isProcessing() const noexcept { return processing; }

    /** While processing runs, also keep what the plug-in produces for takeLiveOutput,
        so a message-thread timer can print it as it comes. Set before startProcessing. */
    void setLiveOutputEnabled (bool shouldKeep) noexcept { liveOutputEnabled = shouldKeep; }

    /** What the plug-in produced since the last call (block indices counted from
        the start of processing). Any thread but the audio thread. */
    std::vector<BlockMidiEvent> takeLiveOutput();

    /** The largest absolute sample written to the output since prepare. */
    float getPeakOutputLevel() const noexcept { return peakOutput; }

    /** Number of blocks processed since prepare. */
    int getNumBlocksProcessed() const noexcept { return blocksProcessed; }

    /** The blob a DAW stores for this instance (JUCE's VST3 host format). Message thread. */
    juce::MemoryBlock getHostState();

    /** Restores a blob that getHostState returned. Message thread. */
    void setHostState (const juce::MemoryBlock& blob);

    /** The plug-in's own state bytes, out of the VST3 component state. Message thread. */
    juce::MemoryBlock getPluginState();

    /** Hands these bytes to the plug-in as its VST3 component state. Message thread. */
    void setPluginState (const juce::MemoryBlock& bytes);

private:
    void processOnAudioThread (const std::vector<BlockMidiEvent>& input, int numBlocks, int firstBlockIndex,
                               std::vector<BlockMidiEvent>& output);

    void processOneBlock (int blockIndex, std::vector<BlockMidiEvent>& output);

    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::PluginDescription description;
    AudioThread audioThread;

    bool prepared = false;
    double sampleRate = 0.0;
    int blockSize = 0;
    juce::AudioBuffer<float> audioBuffer;
    juce::MidiBuffer midiBuffer;
    float peakOutput = 0.0f;
    int blocksProcessed = 0;

    bool processing = false;
    std::atomic<bool> stopRequested { false };
    std::mutex queuedMidiLock;
    std::vector<juce::MidiMessage> queuedMidi;
    std::vector<BlockMidiEvent> continuousOutput;
    bool liveOutputEnabled = false;
    std::mutex liveOutputLock;
    std::vector<BlockMidiEvent> liveOutput;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostedPlugin)
};
} // namespace tolvo::host
