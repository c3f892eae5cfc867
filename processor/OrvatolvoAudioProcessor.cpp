#include "processor/OrvatolvoAudioProcessor.h"

OrvatolvoAudioProcessor::OrvatolvoAudioProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

OrvatolvoAudioProcessor::~OrvatolvoAudioProcessor() = default;

void OrvatolvoAudioProcessor::prepareToPlay (double, int) {}
void OrvatolvoAudioProcessor::releaseResources() {}

bool OrvatolvoAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

void OrvatolvoAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    buffer.clear();
}

juce::AudioProcessorEditor* OrvatolvoAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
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
void OrvatolvoAudioProcessor::getStateInformation (juce::MemoryBlock&) {}
void OrvatolvoAudioProcessor::setStateInformation (const void*, int) {}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OrvatolvoAudioProcessor();
}
