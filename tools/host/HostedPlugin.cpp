/*
 * Wraps one plug-in instance for the harness. prepare and release run on the message thread: they
 * size the buffers and call prepareToPlay and releaseResources. Block processing always runs on
 * audioThread, either as a bounded batch that the caller waits for (processBlocks) or as an
 * open-ended loop (startProcessing until stopProcessing). Both paths go through processOneBlock
 * and share midiBuffer, audioBuffer and the peak and block counters. During the loop, MIDI comes
 * in through queuedMidi and goes out through liveOutput, each behind its own mutex, and state
 * passes through the VST3 component-state helpers.
 */
#include "tools/host/HostedPlugin.h"

#include "tools/host/StateBlob.h"

namespace tolvo::host
{
HostedPlugin::HostedPlugin (std::unique_ptr<juce::AudioPluginInstance> instanceToUse, const juce::PluginDescription& desc)
    : instance (std::move (instanceToUse)), description (desc)
{
    jassert (instance != nullptr);
}

HostedPlugin::~HostedPlugin()
{
    // The audio thread must be stopped before releaseResources and before the instance is deleted,
    // so it cannot touch a dead instance.
    if (processing)
        stopProcessing();

    release();
    instance.reset();
}

PluginIdentity HostedPlugin::getIdentity() const
{
    PluginIdentity identity;
    identity.name = description.name;
    identity.manufacturer = description.manufacturerName;
    identity.version = description.version;
    identity.category = description.category;
    identity.formatName = description.pluginFormatName;
    identity.isInstrument = description.isInstrument;
    identity.acceptsMidi = instance->acceptsMidi();
    identity.producesMidi = instance->producesMidi();
    identity.isMidiEffect = instance->isMidiEffect();
    identity.numInputChannels = instance->getTotalNumInputChannels();
    identity.numOutputChannels = instance->getTotalNumOutputChannels();
    identity.tailLengthSeconds = instance->getTailLengthSeconds();
    return identity;
}

std::vector<BusInfo> HostedPlugin::getBuses() const
{
    std::vector<BusInfo> buses;

    // Input buses are listed before output buses, each in the instance's own bus order.
    for (const auto isInput : { true, false })
    {
        for (int i = 0; i < instance->getBusCount (isInput); ++i)
        {
            const auto* bus = instance->getBus (isInput, i);
            buses.push_back ({ isInput, bus->getName(), bus->getDefaultLayout(), bus->getCurrentLayout(), bus->isEnabledByDefault() });
        }
    }

    return buses;
}

bool HostedPlugin::supportsOutputLayout (const juce::AudioChannelSet& layout) const
{
    // Works on a copy of the current layout and only replaces output bus 0, so the instance's
    // layout is never changed by this query.
    auto layouts = instance->getBusesLayout();

    if (layouts.outputBuses.isEmpty())
        return false;

    layouts.outputBuses.getReference (0) = layout;
    return instance->checkBusesLayoutSupported (layouts);
}

bool HostedPlugin::setOutputLayout (const juce::AudioChannelSet& layout)
{
    jassert (! prepared);

    auto layouts = instance->getBusesLayout();

    if (layouts.outputBuses.isEmpty())
        return false;

    layouts.outputBuses.getReference (0) = layout;
    return instance->setBusesLayout (layouts);
}

void HostedPlugin::prepare (double newSampleRate, int newBlockSize)
{
    // Calling release first means a second prepare gets releaseResources before the new
    // prepareToPlay, as a DAW does.
    release();

    sampleRate = newSampleRate;
    blockSize = newBlockSize;

    // One buffer serves as both input and output, so it takes the larger channel count, and at
    // least 1 so a MIDI-only plug-in with no channels still gets a valid buffer.
    const auto numChannels = juce::jmax (1, instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
    audioBuffer.setSize (numChannels, blockSize);
    // Reserves MIDI storage up front so adding events on the audio thread usually needs no
    // allocation.
    midiBuffer.ensureSize (4096);

    instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance->prepareToPlay (sampleRate, blockSize);

    // The peak and block count cover only the time since this prepare.
    peakOutput = 0.0f;
    blocksProcessed = 0;
    prepared = true;
}

void HostedPlugin::release()
{
    if (! prepared)
        return;

    if (processing)
        stopProcessing();

    instance->releaseResources();
    prepared = false;
}

std::vector<BlockMidiEvent> HostedPlugin::processBlocks (const std::vector<BlockMidiEvent>& input, int numBlocks, int firstBlockIndex)
{
    jassert (prepared && ! processing);

    std::vector<BlockMidiEvent> output;
    output.reserve (256);

    // runAndWait blocks until the batch is done, which keeps the by-reference captures of input
    // and output valid.
    audioThread.runAndWait ([&] { processOnAudioThread (input, numBlocks, firstBlockIndex, output); });
    return output;
}

juce::MidiBuffer HostedPlugin::processBlock (const juce::MidiBuffer& input)
{
    std::vector<BlockMidiEvent> events;

    // Every message lands in block 0 at its own sample position.
    for (const auto metadata : input)
        events.push_back ({ 0, metadata.samplePosition, metadata.getMessage() });

    juce::MidiBuffer result;

    for (const auto& event : processBlocks (events, 1))
        result.addEvent (event.message, event.samplePosition);

    return result;
}

void HostedPlugin::processOnAudioThread (const std::vector<BlockMidiEvent>& input, int numBlocks, int firstBlockIndex,
                                         std::vector<BlockMidiEvent>& output)
{
    for (int block = 0; block < numBlocks; ++block)
    {
        midiBuffer.clear();

        // Input block indices are relative to this call; events naming a block outside 0 to
        // numBlocks-1 are never delivered.
        for (const auto& event : input)
            if (event.block == block)
                midiBuffer.addEvent (event.message, juce::jlimit (0, blockSize - 1, event.samplePosition));

        processOneBlock (firstBlockIndex + block, output);
    }
}

void HostedPlugin::processOneBlock (int blockIndex, std::vector<BlockMidiEvent>& output)
{
    // Stale samples from the last block, as a DAW's reused buffers hold them.
    for (int channel = 0; channel < audioBuffer.getNumChannels(); ++channel)
        juce::FloatVectorOperations::fill (audioBuffer.getWritePointer (channel), 0.25f, blockSize);

    // midiBuffer carries the input in and, after the call, holds whatever the plug-in left in it
    // as its output.
    instance->processBlock (audioBuffer, midiBuffer);
    ++blocksProcessed;

    // Only the output channels count; because the buffer was filled with 0.25, a plug-in that
    // leaves its output untouched reports a peak of 0.25.
    for (int channel = 0; channel < instance->getTotalNumOutputChannels(); ++channel)
        peakOutput = juce::jmax (peakOutput, audioBuffer.getMagnitude (channel, 0, blockSize));

    for (const auto metadata : midiBuffer)
        output.push_back ({ blockIndex, metadata.samplePosition, metadata.getMessage() });
}

void HostedPlugin::startProcessing (bool paced)
{
    jassert (prepared && ! processing);

    processing = true;
    stopRequested = false;
    continuousOutput.clear();
    continuousOutput.reserve (65536);

    // For example, 512 samples at 48000 Hz is 10.67 ms, rounded to an 11 ms pause; never under 1
    // ms when paced, and no pause at all when unpaced.
    const auto pauseMs = paced ? juce::jmax (1, juce::roundToInt (1000.0 * blockSize / sampleRate)) : 0;

    audioThread.start ([this, pauseMs] {
        std::vector<juce::MidiMessage> incoming;
        incoming.reserve (1024);

        for (int block = 0; ! stopRequested.load(); ++block)
        {
            {
                const std::lock_guard<std::mutex> lock (queuedMidiLock);
                // The swap takes every queued message under one lock and leaves queuedMidi empty,
                // since incoming was cleared after the previous block; all of them go in at sample
                // 0.
                incoming.swap (queuedMidi);
            }

            midiBuffer.clear();

            for (const auto& message : incoming)
                midiBuffer.addEvent (message, 0);

            incoming.clear();
            // Marks where this block's output starts, so only the new events are copied into
            // liveOutput.
            const auto firstNew = continuousOutput.size();
            processOneBlock (block, continuousOutput);

            if (liveOutputEnabled && continuousOutput.size() > firstNew)
            {
                const std::lock_guard<std::mutex> lock (liveOutputLock);
                liveOutput.insert (liveOutput.end(), continuousOutput.begin() + (std::ptrdiff_t) firstNew, continuousOutput.end());
            }

            if (pauseMs > 0)
                juce::Thread::sleep (pauseMs);
        }
    });
}

std::vector<BlockMidiEvent> HostedPlugin::takeLiveOutput()
{
    std::vector<BlockMidiEvent> taken;
    const std::lock_guard<std::mutex> lock (liveOutputLock);
    // Swapping leaves liveOutput empty, so each event is returned by only one call.
    taken.swap (liveOutput);
    return taken;
}

void HostedPlugin::queueMidi (const juce::MidiMessage& message)
{
    const std::lock_guard<std::mutex> lock (queuedMidiLock);
    queuedMidi.push_back (message);
}

std::vector<BlockMidiEvent> HostedPlugin::stopProcessing()
{
    jassert (processing);

    // The loop checks the flag once per block, so waiting takes at most one block plus its pause.
    stopRequested = true;
    audioThread.waitForJob();
    processing = false;
    // continuousOutput is left moved-from; startProcessing clears it before the next run.
    return std::move (continuousOutput);
}

juce::MemoryBlock HostedPlugin::getHostState()
{
    juce::MemoryBlock blob;
    instance->getStateInformation (blob);
    return blob;
}

void HostedPlugin::setHostState (const juce::MemoryBlock& blob)
{
    instance->setStateInformation (blob.getData(), (int) blob.getSize());
}

juce::MemoryBlock HostedPlugin::getPluginState()
{
    const auto component = unwrapComponentState (getHostState());
    // An empty block comes back when the host blob cannot be unwrapped.
    return component.has_value() ? stripJucePrivateData (*component) : juce::MemoryBlock {};
}

void HostedPlugin::setPluginState (const juce::MemoryBlock& bytes)
{
    setHostState (wrapComponentState (bytes));
}
} // namespace tolvo::host
