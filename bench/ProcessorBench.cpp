// Time of processBlock per block at 48 kHz, without a bank and with a bank of
// 10-note chords whose 16 keys are released and pressed again at every block,
// with humanize. Each benchmark also times, in the same run and on the same
// events, a plain MIDI pass-through (the floor) and reports the ratio to it.
#include "tests/ProcessorFixture.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
using Clock = std::chrono::steady_clock;

/** JUCE, a private per-user folder and the history bank, for the whole run (main). */
struct Environment
{
    Environment()
    {
        auto bank = std::make_shared<tolvo::ChordBank> ("Bench", "session");

        for (int key = 48; key < 64; ++key)
            bank->addChord (Chord ("ten", { 36 + key % 12, 40, 43, 47, 50, 53, 57, 60, 64, 67 }), key);

        tolvo::test::addHistoryEntry (bank);
    }

    tolvo::test::ProcessorFixture fixture { "tolvo-bench-home" };
};

/** The block's input: the 16 keys released, then pressed again. */
void fillInput (juce::MidiBuffer& midi)
{
    midi.clear();

    for (int key = 48; key < 64; ++key)
        midi.addEvent (juce::MidiMessage::noteOff (1, key), 0);

    for (int key = 48; key < 64; ++key)
        midi.addEvent (juce::MidiMessage::noteOn (1, key, (uint8_t) 100), 0);
}

/** What a plug-in that only forwards its MIDI does with the block. */
void passThrough (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi, juce::MidiBuffer& spare)
{
    juce::ScopedNoDenormals noDenormals;
    audio.clear();
    spare.clear();

    for (const auto metadata : midi)
        spare.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition);

    midi.swapWith (spare);
}

void runProcessor (benchmark::State& state, bool withBank)
{
    const auto blockSize = (int) state.range (0);

    OrvatolvoAudioProcessor processor;
    tolvo::test::BlockRunner runner (processor, 48000.0, blockSize);
    processor.player.strumDelayMs = 20;
    processor.player.strumHumanize = 0.5;
    processor.player.velocityHumanize = 20;
    processor.player.setStrumDirection (2);

    if (withBank)
        processor.selectBankFromHistory (0);

    auto& audio = runner.audio;
    auto& midi = runner.midi;
    juce::MidiBuffer spare;
    midi.ensureSize (64 * 1024);
    spare.ensureSize (64 * 1024);

    // Warm-up: buffers reach their working sizes, chords are sounding.
    for (int i = 0; i < 50; ++i)
    {
        fillInput (midi);
        processor.processBlock (audio, midi);
    }

    double processorSeconds = 0.0;
    int64_t blocks = 0;

    for (auto _ : state)
    {
        fillInput (midi);
        const auto start = Clock::now();
        processor.processBlock (audio, midi);
        const auto elapsed = std::chrono::duration<double> (Clock::now() - start).count();
        benchmark::DoNotOptimize (midi.data.getRawDataPointer());
        state.SetIterationTime (elapsed);
        processorSeconds += elapsed;
        ++blocks;
        processor.writePendingLogLines();
    }

    double floorSeconds = 0.0;

    for (int64_t i = 0; i < blocks; ++i)
    {
        fillInput (midi);
        const auto start = Clock::now();
        passThrough (audio, midi, spare);
        floorSeconds += std::chrono::duration<double> (Clock::now() - start).count();
        benchmark::DoNotOptimize (midi.data.getRawDataPointer());
    }

    const auto perBlock = [blocks] (double seconds) { return blocks > 0 ? seconds * 1e9 / (double) blocks : 0.0; };
    state.counters["ns_per_block"] = perBlock (processorSeconds);
    state.counters["floor_ns_per_block"] = perBlock (floorSeconds);
    state.counters["ratio_to_floor"] = floorSeconds > 0.0 ? processorSeconds / floorSeconds : 0.0;
}

void BM_NoBank (benchmark::State& state) { runProcessor (state, false); }
void BM_TenNoteChords16Keys (benchmark::State& state) { runProcessor (state, true); }
} // namespace

BENCHMARK (BM_NoBank)->Arg (64)->Arg (512)->Arg (2048)->UseManualTime()->Unit (benchmark::kNanosecond);
BENCHMARK (BM_TenNoteChords16Keys)->Arg (64)->Arg (512)->Arg (2048)->UseManualTime()->Unit (benchmark::kNanosecond);

// JUCE shuts down when main returns, before the process's static objects go.
int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    const Environment environment;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
