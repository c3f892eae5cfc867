// Helpers for the suites that drive OrvatolvoAudioProcessor in-process: banks,
// history and pack entries in the application object, and running one block.
#pragma once

#include "core/TolvoApp.h"
#include "processor/OrvatolvoAudioProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <initializer_list>
#include <memory>
#include <vector>

namespace tolvo::test
{
struct ChordOnKey
{
    int key;
    std::initializer_list<int> notes;
};

inline std::shared_ptr<tolvo::ChordBank> makeBank (const juce::String& name, std::initializer_list<ChordOnKey> chords)
{
    auto bank = std::make_shared<tolvo::ChordBank> (name, "session");

    for (const auto& c : chords)
        bank->addChord (Chord ("chord", c.notes), c.key);

    return bank;
}

/** Appends a history entry holding the bank (or none) with the given result code. */
inline void addHistoryEntry (std::shared_ptr<tolvo::ChordBank> bank, int32_t statusCode = ChordBankResponse::success)
{
    auto& app = TolvoApp::getInstance();
    app.ensureLoaded();
    ChordBankResponse entry;
    entry.statusCode = statusCode;
    entry.chords = std::move (bank);
    const juce::ScopedLock sl (app.stateLock);
    app.chordBankHistory.push_back (std::move (entry));
}

/** Appends a pack with the given number of banks, each of a few chords. */
inline void addPack (const juce::String& name, int numBanks)
{
    auto& app = TolvoApp::getInstance();
    app.ensureLoaded();
    ChordPack pack;
    pack.packId = name.toLowerCase();
    pack.name = name;

    for (int b = 0; b < numBanks; ++b)
    {
        PackChordBank bank;
        bank.name = "Bank " + juce::String (b);
        bank.chords = { Chord ("I", { 48 + b, 52 + b, 55 + b }), Chord ("IV", { 53, 57, 60 }), Chord ("V", { 55, 59, 62, 65 }) };
        pack.chord_banks.push_back (std::move (bank));
    }

    const juce::ScopedLock sl (app.stateLock);
    app.chord_packs.push_back (std::move (pack));
}

/** Runs one block of the given length over a reusable stereo buffer and returns the processor's MIDI. */
class BlockRunner
{
public:
    explicit BlockRunner (OrvatolvoAudioProcessor& p, double sampleRate = 48000.0, int maxBlockSize = 4096)
        : processor (p), audio (2, maxBlockSize)
    {
        processor.setRateAndBufferSizeDetails (sampleRate, maxBlockSize);
        processor.prepareToPlay (sampleRate, maxBlockSize);
        midi.ensureSize (4096);
    }

    juce::MidiBuffer& run (int numSamples, const std::vector<juce::MidiMessage>& input = {})
    {
        midi.clear();

        for (const auto& message : input)
            midi.addEvent (message, 0);

        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), numSamples);
        processor.processBlock (block, midi);
        return midi;
    }

    /** Every message of the last block, in order. */
    std::vector<juce::MidiMessage> messages() const
    {
        std::vector<juce::MidiMessage> result;

        for (const auto metadata : midi)
            result.push_back (metadata.getMessage());

        return result;
    }

    OrvatolvoAudioProcessor& processor;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
};
} // namespace tolvo::test
