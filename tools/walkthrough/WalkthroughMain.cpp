// tolvo-walkthrough: the main job without a person at the screen. It opens the
// plug-in's editor in two windows of tolvo-host on the X display and walks
// from sign-in (or a token the data file kept from an earlier walk) through a
// new bank to a played chord with real X input, printing each step, the
// screenshot of it and the MIDI the host received. The windows close signed
// in, so the next walk opens signed in; --sign-out ends with Logout instead.
#include "tools/CommandLine.h"
#include "tools/host/ChordBankFile.h"
#include "tools/walkthrough/Walkthrough.h"

#include <iostream>

namespace
{
// The help text, printed alone for --help or -h and after the message about an unknown argument;
// the switches it lists are the only ones the run below accepts.
constexpr auto usage =
    "Usage: tolvo-walkthrough [options]   (needs an X display, xdotool and ImageMagick's import,\n"
    "                                      and the stand-in service on the plug-in's port)\n"
    "  --plugin PATH       the .vst3 bundle (default ~/.vst3/OrvaTolvo.vst3)\n"
    "  --host PATH         tolvo-host (default: ../host/tolvo-host beside this program)\n"
    "  --config PATH       the stand-in's configuration; its first account signs in\n"
    "                      (default: tools/standin/standin-config.json of the source tree)\n"
    "  --screens DIR       where the screenshots go (default ./walkthrough-screens)\n"
    "  --plugin-log FILE   where the plug-in's log lines go (default: standard error)\n"
    "  --sign-out          end with Logout from the settings menu (default: close the windows\n"
    "                      signed in, so the token stays in the data file for the next walk)\n"
    "The plug-in's data file is $XDG_CONFIG_HOME (or ~/.config)/orva-tolvo/data.json: without one, or\n"
    "without a token in it, the walk signs in with the account; with a kept token it opens signed in.\n";

using tolvo::tools::fileOption;
using tolvo::tools::print;

// Gets its result in order: help, argument check, X tools, account from the configuration, then
// the walk. It returns 0 for help or a passed walk, 2 for an unknown argument, and 1 for missing X
// tools, a configuration without an account, or a walk that stopped.
int run (const juce::StringArray& args)
{
    if (args.contains ("--help") || args.contains ("-h"))
    {
        std::cout << usage;
        return 0;
    }

    // --sign-out is not in the list given to unknownArgument below, so it is taken out of the copy
    // first; otherwise it would be reported as unknown.
    auto options = args; // the options with values, without the switch
    options.removeString ("--sign-out");

    if (const auto unknown = tolvo::tools::unknownArgument (options, { "--plugin", "--host", "--config", "--screens", "--plugin-log" });
        unknown.isNotEmpty())
    {
        std::cerr << "tolvo-walkthrough: unknown argument " << unknown << "\n"
                  << usage;
        return 2;
    }

    // Checked before any file is read, so a machine without a display or the two programs stops
    // here with exit code 1.
    if (! tolvo::host::test::haveXTools())
    {
        std::cerr << "tolvo-walkthrough: needs an X display (DISPLAY), xdotool and import (run it through scripts/with-display.sh)"
                  << std::endl;
        return 1;
    }

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto config = fileOption (args, "--config", juce::File (TOLVO_SOURCE_DIR).getChildFile ("tools/standin/standin-config.json"));
    // A missing or unparsable file, an empty "accounts" array and a first entry that is not an
    // object all give a value that fails the isObject check below.
    const auto account = juce::JSON::parse (config)["accounts"][0];

    if (! account.isObject())
    {
        std::cerr << "tolvo-walkthrough: no account in " << config.getFullPathName() << std::endl;
        return 1;
    }

    tolvo::walkthrough::Settings settings;
    // The default is the "host" directory beside the one holding this program, so a build tree
    // with both tools side by side needs no --host.
    settings.hostProgram = fileOption (args, "--host", self.getParentDirectory().getSiblingFile ("host").getChildFile ("tolvo-host"));
    settings.plugin = fileOption (args, "--plugin", home.getChildFile (".vst3/OrvaTolvo.vst3"));
    settings.dataFile = tolvo::host::ChordBankFile::defaultLocation();
    settings.screens = fileOption (args, "--screens", juce::File::getCurrentWorkingDirectory().getChildFile ("walkthrough-screens"));
    // With no default, a missing --plugin-log leaves an empty File, which the checks below and the
    // walk's settings take as "inherit standard error".
    settings.pluginLog = fileOption (args, "--plugin-log");
    settings.username = account["username"].toString();
    settings.password = account["password"].toString();
    settings.signOutAtEnd = args.contains ("--sign-out");
    settings.print = print;

    // Deleted first so that the log holds only this walk's lines.
    if (settings.pluginLog != juce::File())
        settings.pluginLog.deleteFile();

    print ("== The walk-through: tolvo-host opens " + settings.plugin.getFullPathName() + " in two windows,");
    print ("   driven by real X input; the plug-in's data file is " + settings.dataFile.getFullPathName());

    // The announcement names the user kept with the token when there is one; otherwise it names
    // the configuration's account, and adds "(there is none yet)" when the data file does not
    // exist.
    if (const auto start = tolvo::walkthrough::startOf (settings.dataFile); start.signedIn)
        print ("   It keeps the token of an earlier sign-in (\"" + start.username + "\"): the editor opens signed in with it.");
    else
        print ("   It keeps no token" + juce::String (settings.dataFile.existsAsFile() ? "" : " (there is none yet)")
               + ": the walk signs in as \"" + settings.username + "\".");

    const auto outcome = tolvo::walkthrough::run (settings);

    if (settings.pluginLog != juce::File())
        print ("== The plug-in's log lines: " + settings.pluginLog.getFullPathName());

    print ("== The screenshots: " + settings.screens.getFullPathName());

    // On a stopped walk the reason comes first, then the host's output, trimmed and split into
    // lines each prefixed "   | ", so the plug-in's own lines can be read next to it.
    if (! outcome.passed)
    {
        print ("== The walk-through stopped: " + outcome.failure);
        print ("   What the host printed:");

        for (const auto& line : juce::StringArray::fromLines (outcome.hostOutput.trim()))
            print ("   | " + line);

        return 1;
    }

    print ("== The walk-through is complete.");
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // Kept in scope for the whole of run, so the JUCE GUI and image classes that the walk uses are
    // set up before it starts and torn down after it.
    juce::ScopedJuceInitialiser_GUI juce;

    return run (tolvo::tools::arguments (argc, argv));
}
