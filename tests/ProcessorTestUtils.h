// Helpers for the suites that drive OrvatolvoAudioProcessor in-process: banks,
// history and pack entries in the application object, and running one block.
#pragma once

#include "core/TolvoApp.h"
#include "processor/OrvatolvoAudioProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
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

/** What a receiving instrument makes of the processor's output: which (channel, pitch) sound. */
struct Downstream
{
    std::array<std::array<bool, 128>, 16> sounding {};
    int badVelocities = 0;

    void receive (const juce::MidiBuffer& midi)
    {
        for (const auto metadata : midi)
        {
            const auto m = metadata.getMessage();
            const auto channel = (size_t) m.getChannel() - 1;

            // A note-on of velocity 0 would end the note: counted as a fault, and read as a note-off below.
            if (m.isNoteOn (true) && m.getVelocity() == 0)
                ++badVelocities;

            if (m.isNoteOn (false))
                sounding[channel][(size_t) m.getNoteNumber()] = true;
            else if (m.isNoteOff (true))
                sounding[channel][(size_t) m.getNoteNumber()] = false;
            else if (m.isAllNotesOff() || m.isAllSoundOff())
                sounding[channel].fill (false);
        }
    }

    int numSounding() const
    {
        int n = 0;
        for (const auto& channel : sounding)
            for (const auto on : channel)
                n += on ? 1 : 0;
        return n;
    }
};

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
