// tolvo-session: signs in with an account, generates a chord bank from a
// prompt, waits for the reply on the message loop, saves the per-user data
// file and prints the new bank. The password is read from standard input so
// that it never shows in a process list.
#include "core/TolvoApp.h"
#include "tools/CommandLine.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <iostream>
#include <string>

namespace
{
// Printed to standard error on --help or when --user or --prompt is missing, and the process then
// exits with code 2.
constexpr auto usage =
    "Usage: tolvo-session --user NAME --prompt TEXT [options] < password\n"
    "  --user NAME           account to sign in with\n"
    "  --prompt TEXT         the chords wanted, in words\n"
    "  --model ID            model to generate with (default: the service's choice)\n"
    "  --service-url URL     base address of the chord service (default: the built-in one)\n"
    "  --login-url URL       sign-in address (default: the built-in one)\n"
    "  --timeout-seconds N   how long to wait for the bank (default 60)\n"
    "  --password-file PATH  read the password from this file instead of standard input\n"
    "The password is the first line of standard input (or of the password file).\n";

using tolvo::tools::option;
using tolvo::tools::print;

// Sharps, with the octave number, and middle C counted as octave 4, so note 60 prints as C4.
juce::String noteName (int note)
{
    return juce::MidiMessage::getMidiNoteName (note, true, true, 4);
}

// Walks all 128 keys of the trigger map and prints only keys whose index points inside the chord
// list; negative or out-of-range entries are skipped.
void printBank (const tolvo::ChordBank& bank)
{
    print ("Bank \"" + bank.name + "\"" + (bank.model.isNotEmpty() ? " (model " + bank.model + ")" : juce::String())
           + ", session " + bank.sessionId + ", " + juce::String ((int) bank.chords.size()) + " chords:");

    for (int key = 0; key < 128; ++key)
    {
        const auto index = bank.triggerMap[(size_t) key];

        if (index < 0 || index >= (int) bank.chords.size())
            continue;

        const auto& chord = bank.chords[(size_t) index];
        juce::StringArray notes;

        for (uint64_t i = 0; i < chord.numNotes; ++i)
            notes.add (noteName (chord.notes[i]));

        print ("  key " + noteName (key) + " (" + juce::String (key) + "): \"" + chord.name + "\"  "
               + notes.joinIntoString (" "));
    }
}

int run (const juce::StringArray& args)
{
    const auto user = option (args, "--user");
    const auto prompt = option (args, "--prompt");

    // Exit code 2 marks a usage error; runtime failures below return 1.
    if (args.contains ("--help") || user.isEmpty() || prompt.isEmpty())
    {
        std::cerr << usage;
        return 2;
    }

    juce::String password;

    if (args.contains ("--password-file"))
    {
        // Only the file's first line is used; a trailing carriage return from a CRLF file is
        // trimmed just below.
        password = tolvo::tools::fileOption (args, "--password-file").loadFileAsString().upToFirstOccurrenceOf ("\n", false, false);
    }
    else
    {
        std::string line;
        std::getline (std::cin, line);
        password = juce::String::fromUTF8 (line.c_str());
    }

    // Also covers input typed on consoles that end lines with a carriage return.
    password = password.trimCharactersAtEnd ("\r");

    // The addresses are replaced only when either flag is given; a flag that is left out falls
    // back to the compiled-in default.
    if (args.contains ("--service-url") || args.contains ("--login-url"))
        TolvoApp::useServiceAddresses (option (args, "--service-url", TOLVO_SERVICE_URL), option (args, "--login-url", TOLVO_LOGIN_URL));

    auto& app = TolvoApp::getInstance();
    print ("Data file: " + TolvoApp::getDataFile().getFullPathName());

    const auto login = app.login (user, password);

    if (! login.success)
    {
        std::cerr << "tolvo-session: sign-in failed: " << login.errorMessage << std::endl;
        return 1;
    }

    print ("Signed in as " + login.username + ", " + juce::String (login.credits) + " credits");

    juce::String failure;
    // Records the text of status events whose first element is true, and uses it to explain a
    // failed generation; the listener object is kept in scope for the whole run.
    const auto statusListener = app.statusMessageEvent.on ([&failure] (const std::tuple<bool, juce::String>& status) {
        if (std::get<0> (status))
            failure = std::get<1> (status);
    });

    std::optional<bool> outcome;
    const auto historyBefore = app.getHistorySize();
    print ("Generating from \"" + prompt + "\" ...");
    app.generateNewSession (prompt, option (args, "--model"), [&outcome] (bool added) { outcome = added; });

    // At least one second: for example, "--timeout-seconds 0" or a non-numeric value still waits
    // 1000 ms.
    const auto timeoutMs = 1000.0 * juce::jmax (1, option (args, "--timeout-seconds", "60").getIntValue());
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    // The completion callback is delivered on the message loop, so the loop is pumped in 10 ms
    // slices until the outcome is set or the deadline passes.
    while (! outcome.has_value() && juce::Time::getMillisecondCounterHiRes() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    if (! outcome.has_value())
    {
        // The pending request is cancelled before exiting on timeout.
        app.cancelGeneration();
        std::cerr << "tolvo-session: no reply from the chord service in time" << std::endl;
        return 1;
    }

    if (! *outcome)
    {
        std::cerr << "tolvo-session: generation failed: " << (failure.isNotEmpty() ? failure : juce::String ("no bank"))
                  << std::endl;
        return 1;
    }

    const auto history = app.getHistorySnapshot();
    // The newest history entry is taken as the one this generation added.
    const auto& entry = history.back();
    print ("History entry " + juce::String ((int) history.size() - 1) + " of " + juce::String ((int) history.size())
           + " (was " + juce::String ((int) historyBefore) + "), " + juce::String (entry.credits) + " credits left");

    if (entry.chords != nullptr)
        printBank (*entry.chords);

    // The pack refresh that sign-in started runs on its own thread: let it end
    // before the process goes, so it can store what it fetched.
    const auto packsEnd = juce::Time::getMillisecondCounterHiRes() + 5000.0;

    // This wait is capped at five seconds whether or not the refresh has finished.
    while (app.packsLoading.load() && juce::Time::getMillisecondCounterHiRes() < packsEnd)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    // The file is written only when the dirty flag is set, but the "Saved" line below prints
    // either way.
    if (app.dirty.load())
        app.save();

    print ("Saved " + TolvoApp::getDataFile().getFullPathName());
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // Sets up the message manager that runDispatchLoopUntil needs.
    juce::ScopedJuceInitialiser_GUI juce;

    return run (tolvo::tools::arguments (argc, argv));
}
