// Feeds arbitrary bytes to the processor's setStateInformation, plays a few
// blocks of chords with whatever settings the bytes gave, and checks that the
// settings come back unchanged from getStateInformation.
#include "tests/ProcessorFixture.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace juce
{
// JUCE's own step of its message loop: handles one waiting message, or returns false.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
struct Harness
{
    Harness()
    {
        using namespace tolvo::test;

        for (int b = 0; b < 3; ++b)
            addHistoryEntry (makeBank ("Bank " + juce::String (b), { { 60, { 60, 64, 67, 71, 74, 77, 81, 84, 88, 91 } },
                                                                     { 61, { 0, 127, -5 } },
                                                                     { 62, {} } }),
                             b == 2 ? ChordBankResponse::noSuccess : ChordBankResponse::success);

        // A pack whose second bank is empty.
        ChordPack pack;
        pack.name = "Pack";
        pack.chord_banks.resize (2);
        pack.chord_banks[0].chords = { Chord ("x", { 48, 52, 55 }), Chord ("y", { 50, 53, 57 }) };
        {
            auto& app = TolvoApp::getInstance();
            const juce::ScopedLock sl (app.stateLock);
            app.chord_packs.push_back (pack);
        }

        processor = std::make_unique<OrvatolvoAudioProcessor>();
        runner = std::make_unique<BlockRunner> (*processor, 44100.0, 4096);
    }

    tolvo::test::ProcessorFixture fixture { "tolvo-fuzz-home" };
    std::unique_ptr<OrvatolvoAudioProcessor> processor;
    std::unique_ptr<tolvo::test::BlockRunner> runner;
};

Harness& harness()
{
    static auto* h = new Harness(); // lives until the process ends
    return *h;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& h = harness();
    auto& processor = *h.processor;

    processor.setStateInformation (data, (int) juce::jmin (size, (size_t) 1 << 20));

    // Keys and block sizes come from the bytes as well.
    std::vector<juce::MidiMessage> input;

    for (int block = 0; block < 4; ++block)
    {
        input.clear();

        for (size_t i = 0; i < juce::jmin (size, (size_t) 12); ++i)
        {
            const auto byte = data[(i + (size_t) block) % size];
            const auto key = 58 + byte % 6;
            input.push_back (((byte >> 3) + block) % 2 == 0 ? juce::MidiMessage::noteOn (1 + byte % 16, key, (uint8_t) (1 + byte % 127))
                                                            : juce::MidiMessage::noteOff (1 + byte % 16, key));
        }

        const auto numSamples = size > 0 ? 1 + (data[(size_t) block % size] * 16) % 4096 : 64;

        for (const auto metadata : h.runner->run (numSamples, input))
        {
            const auto m = metadata.getMessage();

            if (m.isNoteOn (true) && (m.getVelocity() < 1 || m.getVelocity() > 127))
                std::abort();
        }
    }

    if (size >= (size_t) OrvatolvoAudioProcessor::stateSize)
    {
        // The data file is not part of what is fuzzed here.
        TolvoApp::getInstance().dirty = false;

        juce::MemoryBlock state;
        processor.getStateInformation (state);

        if (state.getSize() != (size_t) OrvatolvoAudioProcessor::stateSize
            || std::memcmp (static_cast<const uint8_t*> (state.getData()) + 8, data + 8, (size_t) OrvatolvoAudioProcessor::stateSize - 8) != 0)
            std::abort();
    }

    // Deliver what the processor posted to the message thread, so that every run
    // frees what it allocated (and the leak check stays cheap).
    for (int i = 0; i < 256 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }

    return 0;
}
