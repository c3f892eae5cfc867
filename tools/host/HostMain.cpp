// tolvo-host: loads a .vst3 bundle in the host harness, selects a bank of the
// session history through the instance state, plays a few keys and prints the
// MIDI that comes out, block by block.
#include "tools/host/ChordBankFile.h"
#include "tools/host/EditorMode.h"
#include "tools/host/PluginHost.h"
#include "tools/host/StateBlob.h"
#include "tools/CommandLine.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <iostream>

namespace
{
using namespace tolvo::host;

// Printed to stdout for --help and to stderr, with exit code 2, when the sample rate or block size
// is not positive.
constexpr auto usage =
    "Usage: tolvo-host [options]\n"
    "  --plugin PATH         the .vst3 bundle (default ~/.vst3/OrvaTolvo.vst3)\n"
    "  --data-file PATH      the plug-in's data file, read for bank and chord names\n"
    "                        (default $XDG_CONFIG_HOME or ~/.config, orva-tolvo/data.json)\n"
    "  --history-index N     the history entry to select (default: the newest successful one)\n"
    "  --keys K1,K2,...      the keys to play (default: the first four keys of the bank)\n"
    "  --channel N           MIDI channel of the keys, 1 to 16 (default 1)\n"
    "  --velocity N          velocity level of the chord notes (default 100)\n"
    "  --strum-ms N          strum delay between chord notes (default 20)\n"
    "  --sample-rate N       (default 48000)\n"
    "  --block-size N        (default 512)\n"
    "  --info                print the plug-in's identity and buses only\n"
    "  --editor              open the plug-in's editor in a window instead, keep processing\n"
    "                        audio blocks and print the MIDI that comes out, until the\n"
    "                        window is closed, --seconds N have passed or Ctrl-C\n"
    "  --instances N         editor mode: N instances, each with its own window (default 1)\n"
    "  --reopen N            editor mode: close and reopen the editors N times, every\n"
    "                        --reopen-ms M milliseconds (default 400), then end\n";

using tolvo::tools::fileOption;
using tolvo::tools::option;
using tolvo::tools::print;

// Velocity-0 note-ons count as note-on here (isNoteOn true) and not as note-off (isNoteOff false),
// so the printout shows which message the plug-in actually sent. The name and number are padded to
// 10 columns so the velocity column lines up.
juce::String describe (const juce::MidiMessage& message)
{
    const auto channel = "ch " + juce::String (message.getChannel()).paddedLeft (' ', 2) + "  ";

    if (message.isNoteOn (true))
        return channel + "note-on   " + (noteName (message.getNoteNumber()) + " (" + juce::String (message.getNoteNumber()) + ")").paddedRight (' ', 10)
               + " vel " + juce::String (message.getVelocity());

    if (message.isNoteOff (false))
        return channel + "note-off  " + (noteName (message.getNoteNumber()) + " (" + juce::String (message.getNoteNumber()) + ")").paddedRight (' ', 10)
               + " vel " + juce::String (message.getVelocity());

    if (message.isAllNotesOff())
        return channel + "controller 123 (all notes off)";

    if (message.isAllSoundOff())
        return channel + "controller 120 (all sound off)";

    return channel + message.getDescription();
}

// Produces the chord name in quotes, then its note names separated by spaces inside brackets.
juce::String describeChord (const HistoryChord& chord)
{
    juce::StringArray names;

    for (const auto note : chord.notes)
        names.add (noteName (note));

    return "\"" + chord.name + "\" [" + names.joinIntoString (" ") + "]";
}

// Exit codes: 0 for --help or --info, 2 for a bad sample rate or block size, 1 when loading fails.
// Otherwise 0 if the audio output stayed silent and 1 if it did not. --editor is checked first and
// hands over all arguments before anything else is parsed.
int run (const juce::StringArray& args)
{
    if (args.contains ("--help") || args.contains ("-h"))
    {
        std::cout << usage;
        return 0;
    }

    if (args.contains ("--editor"))
        return runEditorMode (args);

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto bundle = fileOption (args, "--plugin", home.getChildFile (".vst3/OrvaTolvo.vst3"));
    const auto sampleRate = option (args, "--sample-rate", "48000").getDoubleValue();
    const auto blockSize = option (args, "--block-size", "512").getIntValue();
    // Out-of-range channels are clamped rather than rejected, e.g. 20 becomes 16 and 0 becomes 1.
    const auto channel = juce::jlimit (1, 16, option (args, "--channel", "1").getIntValue());

    if (sampleRate <= 0.0 || blockSize <= 0)
    {
        std::cerr << usage;
        return 2;
    }

    PluginHost host;
    juce::String error;
    auto plugin = host.load (bundle, sampleRate, blockSize, error);

    if (plugin == nullptr)
    {
        std::cerr << "tolvo-host: " << error << std::endl;
        return 1;
    }

    const auto identity = plugin->getIdentity();
    print ("Loaded " + bundle.getFullPathName());
    print ("  " + identity.name + " " + identity.version + " by " + identity.manufacturer + ", " + identity.formatName + " "
           + identity.category + (identity.isInstrument ? ", instrument" : "") + (identity.acceptsMidi ? ", MIDI in" : "")
           + (identity.producesMidi ? ", MIDI out" : ""));

    for (const auto& bus : plugin->getBuses())
        print (juce::String ("  ") + (bus.isInput ? "input" : "output") + " bus \"" + bus.name + "\": "
               + bus.currentLayout.getDescription());

    if (args.contains ("--info"))
        return 0;

    const auto dataFile = fileOption (args, "--data-file", ChordBankFile::defaultLocation());
    const auto history = ChordBankFile::readHistory (dataFile);
    // Stays empty for a negative --history-index or when the data file has no successful entry;
    // the plug-in then gets no bank.
    std::optional<size_t> selected;

    if (args.contains ("--history-index"))
    {
        const auto index = option (args, "--history-index").getIntValue();

        if (index >= 0)
            selected = (size_t) index;
    }
    else
    {
        selected = ChordBankFile::newestSuccessfulIndex (history);
    }

    ProcessorState state;
    // Velocity is clamped to 1 to 127 and strum delay to at least 0; humanize and strum direction
    // are zeroed alongside them.
    state.velocityLevel = (std::uint8_t) juce::jlimit (1, 127, option (args, "--velocity", "100").getIntValue());
    state.velocityHumanize = 0;
    state.strumDelayMs = juce::jmax (0, option (args, "--strum-ms", "20").getIntValue());
    state.strumHumanize = 0.0;
    state.strumDirection = 0;

    const HistoryBank* bank = nullptr;

    if (selected.has_value())
    {
        // The reference is set even for an index past the end of the history, but bank stays null
        // then, so no bank or chord names are printed.
        state.bankRef = historyBankRef (*selected);

        if (*selected < history.size())
            bank = &history[*selected];

        print ("Selecting history entry " + juce::String ((juce::int64) *selected) + " of " + dataFile.getFullPathName()
               + (bank != nullptr ? ": \"" + bank->name + "\", " + juce::String ((int) bank->chords.size()) + " chords" : juce::String()));
    }
    else
    {
        print ("No successful bank in " + dataFile.getFullPathName() + ": the plug-in has no bank and passes the keys through");
    }

    // The bytes go in wrapped as VST3 component state; printing the bytes sent and the bytes read
    // back lets them be compared.
    plugin->setPluginState (state.toBytes());
    print ("  state set through the VST3 interface: " + toHex (state.toBytes()));
    print ("  state read back:                      " + toHex (plugin->getPluginState()));

    juce::StringArray keyTexts;
    keyTexts.addTokens (option (args, "--keys"), ",", {});
    keyTexts.removeEmptyStrings();

    std::vector<int> keys;

    // Each entry is trimmed and clamped to 0 to 127, so " 61" gives 61 and 200 gives 127.
    for (const auto& text : keyTexts)
        keys.push_back (juce::jlimit (0, 127, text.trim().getIntValue()));

    // With no --keys, the first four mapped keys of the bank are used, and 60, 62, 64 and 65 only
    // if that still leaves none.
    if (keys.empty() && bank != nullptr)
        for (const auto key : bank->mappedKeys())
            if (keys.size() < 4)
                keys.push_back (key);

    if (keys.empty())
        keys = { 60, 62, 64, 65 };

    // Each key is held until its whole strum has sounded, plus about 50 ms,
    // then there are 4 blocks of rest before the next key.
    const auto blockMs = 1000.0 * blockSize / sampleRate;
    std::vector<BlockMidiEvent> input;
    // The first key is pressed in block 1, so block 0 is processed with no input.
    int block = 1;

    for (const auto key : keys)
    {
        const auto* chord = bank != nullptr ? bank->chordForKey (key) : nullptr;
        const auto strumMs = chord != nullptr ? state.strumDelayMs * juce::jmax (0, (int) chord->notes.size() - 1) : 0;
        // Example at 48000 Hz and 512 samples (10.67 ms per block): a 4-note chord at 20 ms strum
        // gives 60 + 50 = 110 ms, ceil(10.31) = 11 held blocks, and the next key starts 15 blocks
        // later; a key with no chord is held ceil(4.69) = 5 blocks.
        const auto heldBlocks = juce::jmax (1, (int) std::ceil ((strumMs + 50) / blockMs));

        // Keys are always pressed at velocity 100; the chord notes' velocity comes from the state.
        input.push_back ({ block, 0, juce::MidiMessage::noteOn (channel, key, (juce::uint8) 100) });
        input.push_back ({ block + heldBlocks, 0, juce::MidiMessage::noteOff (channel, key, (juce::uint8) 0) });
        block += heldBlocks + 4;
    }

    // prepare also resets the peak and block counter, so the summary covers only this run.
    plugin->prepare (sampleRate, blockSize);
    // The count ends after the last key's rest blocks, so output that follows its release is still
    // captured.
    const auto numBlocks = block;
    const auto output = plugin->processBlocks (input, numBlocks);

    print ("Playing " + juce::String ((int) keys.size()) + " keys on channel " + juce::String (channel) + ", "
           + juce::String (blockSize) + " samples per block at " + juce::String (sampleRate, 0) + " Hz ("
           + juce::String (1000.0 * blockSize / sampleRate, 2) + " ms):");

    // For each block the input events are printed first and the plug-in's output after them.
    for (block = 0; block < numBlocks; ++block)
    {
        for (const auto& event : input)
        {
            if (event.block != block)
                continue;

            const auto key = event.message.getNoteNumber();
            auto line = "block " + juce::String (block).paddedLeft (' ', 3) + "  key " + noteName (key) + " ("
                        + juce::String (key) + ") " + (event.message.isNoteOn() ? "pressed" : "released");

            if (event.message.isNoteOn() && bank != nullptr)
                if (const auto* chord = bank->chordForKey (key))
                    line << "  -> chord " << describeChord (*chord);

            print (line);
        }

        for (const auto& event : output)
            if (event.block == block)
                print ("block " + juce::String (block).paddedLeft (' ', 3) + "    out  " + describe (event.message)
                       + (event.samplePosition != 0 ? "  at sample " + juce::String (event.samplePosition) : juce::String()));
    }

    const auto peak = plugin->getPeakOutputLevel();
    print ("Audio output peak over " + juce::String (plugin->getNumBlocksProcessed()) + " blocks: "
           + juce::String (peak) + (peak == 0.0f ? " (silent)" : " (NOT silent)"));

    // Deletes the instance while the host and its format manager still exist.
    plugin.reset();
    return peak == 0.0f ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    // Creates JUCE's message manager, which the PluginHost calls check for and the editor mode's
    // windows need.
    juce::ScopedJuceInitialiser_GUI juce;

    return run (tolvo::tools::arguments (argc, argv));
}
