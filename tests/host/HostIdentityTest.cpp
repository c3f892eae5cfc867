// What a DAW learns about the plug-in when it scans and instantiates the built
// VST3, and the silent, transparent processing it gets while no bank is selected.
#include "host/HostTestSupport.h"

namespace tolvo::host::test
{
TEST (HostIdentity, ScannedBundleDescribesAMidiInstrument)
{
    PluginHost host;
    auto plugin = loadPlugin (host);
    ASSERT_NE (plugin, nullptr);

    // The scan must yield exactly one description for the built bundle.
    ASSERT_EQ (host.getDescriptions().size(), 1);
    const auto identity = plugin->getIdentity();
    EXPECT_EQ (identity.name, "OrvaTolvo");
    EXPECT_EQ (identity.manufacturer, "Orva");
    EXPECT_EQ (identity.version, "1.6.0");
    EXPECT_EQ (identity.formatName, "VST3");
    // The category string must contain both words.
    EXPECT_TRUE (identity.category.contains ("Instrument")) << identity.category;
    EXPECT_TRUE (identity.category.contains ("Synth")) << identity.category;
    EXPECT_TRUE (identity.isInstrument);
    EXPECT_TRUE (identity.acceptsMidi);
    // It is an instrument that also produces MIDI, yet it is not a MIDI effect.
    EXPECT_TRUE (identity.producesMidi);
    EXPECT_FALSE (identity.isMidiEffect);
    // No audio input, and a stereo output by default.
    EXPECT_EQ (identity.numInputChannels, 0);
    EXPECT_EQ (identity.numOutputChannels, 2);
    EXPECT_EQ (identity.tailLengthSeconds, 0.0);
}

TEST (HostIdentity, OneStereoOutputBusThatAlsoRunsMono)
{
    PluginHost host;
    auto plugin = loadPlugin (host);
    ASSERT_NE (plugin, nullptr);

    const auto buses = plugin->getBuses();
    ASSERT_EQ (buses.size(), 1u);
    EXPECT_FALSE (buses[0].isInput);
    EXPECT_EQ (buses[0].name, "Output");
    EXPECT_EQ (buses[0].defaultLayout, juce::AudioChannelSet::stereo());
    EXPECT_TRUE (buses[0].enabledByDefault);

    EXPECT_TRUE (plugin->supportsOutputLayout (juce::AudioChannelSet::stereo()));
    EXPECT_TRUE (plugin->supportsOutputLayout (juce::AudioChannelSet::mono()));
    // Mono and stereo are the only output layouts accepted among those tried here.
    EXPECT_FALSE (plugin->supportsOutputLayout (juce::AudioChannelSet::create5point1()));
    EXPECT_FALSE (plugin->supportsOutputLayout (juce::AudioChannelSet::quadraphonic()));

    ASSERT_TRUE (plugin->setOutputLayout (juce::AudioChannelSet::mono()));
    // After the mono layout is accepted, the instance reports one output channel.
    EXPECT_EQ (plugin->getInstance().getTotalNumOutputChannels(), 1);

    plugin->prepare (44100.0, 256);
    // No bank is selected, so the key passes through: one note-on and one note-off, and no audio.
    const auto output = plugin->processBlocks ({ keyDown (0, 60), keyUp (2, 60) }, 4);
    EXPECT_EQ (output.size(), 2u);
    EXPECT_EQ (plugin->getPeakOutputLevel(), 0.0f);
}

TEST (HostNoBank, HostMidiPassesUntouchedAndAudioIsSilent)
{
    struct Setting
    {
        double sampleRate;
        int blockSize;
    };

    // The settings include a 7-sample block, so last is 6 and last / 2 is 3.
    for (const auto setting : { Setting { 44100.0, 512 }, Setting { 48000.0, 64 }, Setting { 96000.0, 1024 }, Setting { 48000.0, 7 } })
    {
        SCOPED_TRACE (juce::String (setting.sampleRate) + " Hz, " + juce::String (setting.blockSize) + " samples");

        PluginHost host;
        auto plugin = loadPlugin (host, setting.sampleRate, setting.blockSize);
        ASSERT_NE (plugin, nullptr);
        plugin->prepare (setting.sampleRate, setting.blockSize);

        const auto last = setting.blockSize - 1;
        const std::vector<BlockMidiEvent> input {
            keyDown (0, 60, 1, 100),
            keyDown (0, 64, 10, 1, last),
            keyDown (1, 127, 16, 127),
            keyUp (3, 64, 10),
            keyUp (3, 60, 1, last / 2),
            keyUp (5, 127, 16),
        };

        const auto output = plugin->processBlocks (input, 7);
        // Comparing the descriptions checks that blocks, channels 1, 10 and 16, and velocities 1
        // to 127 all come out as they went in.
        EXPECT_EQ (describe (output), describe (input));
        // All 7 requested blocks run, though the last event is in block 5.
        EXPECT_EQ (plugin->getNumBlocksProcessed(), 7);
        EXPECT_EQ (plugin->getPeakOutputLevel(), 0.0f);
    }
}
} // namespace tolvo::host::test
