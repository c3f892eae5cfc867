// The editor end to end, as a user meets it: tolvo-host opens the built
// plug-in's editor in real top-level windows on an X display (Xvfb with a
// window manager in CI) while its audio thread keeps processing blocks, the
// stand-in service answers on the address the plug-in was built with, and the
// test drives the windows only through real X input (xdotool) and looks at
// them only through screenshots (ImageMagick's import), which it keeps in
// the build tree under e2e-screens/. The whole walk of a user is the one that
// tolvo-walkthrough runs for the main job (tools/walkthrough).
#include "host/HostTestSupport.h"
#include "tools/walkthrough/Walkthrough.h"

#include "TestUtils.h"

namespace tolvo::host::test
{
namespace
{
    const juce::File binaries { TOLVO_BINARY_DIR };

    juce::File screensFolder (const juce::String& testName)
    {
        return binaries.getChildFile ("e2e-screens").getChildFile (testName);
    }

    juce::StringArray hostCommand (int numInstances)
    {
        return { binaries.getChildFile ("tools/host/tolvo-host").getFullPathName(), "--editor",
                 "--plugin", builtPlugin().getFullPathName(), "--instances", juce::String (numInstances),
                 "--seconds", "240" };
    }

    walkthrough::Settings walkSettings (const juce::File& dataFile, const juce::String& screens, juce::StringArray& report)
    {
        const auto account = demoAccount();
        walkthrough::Settings settings;
        settings.hostProgram = binaries.getChildFile ("tools/host/tolvo-host");
        settings.plugin = builtPlugin();
        settings.dataFile = dataFile;
        settings.screens = screensFolder (screens);
        settings.username = account["username"].toString();
        settings.password = account["password"].toString();
        settings.print = [&report] (const juce::String& line) { report.add (line); };
        return settings;
    }

    using walkthrough::pixel;
    using walkthrough::showsLoginForm;
    using walkthrough::showsMainScreen;
    using walkthrough::showsNewSession;
} // namespace

//==============================================================================
TEST (EditorEndToEnd, EditorWindowKeepsAudioRunningAndClosesFromTheWindowManager)
{
    if (! haveXTools())
        GTEST_SKIP() << "needs an X display with xdotool and import (scripts/with-display.sh)";

    const auto screens = screensFolder ("window");
    WatchedProcess host;
    ASSERT_TRUE (host.start (hostCommand (1)));
    ASSERT_TRUE (host.waitForOutput ([] (const auto& out) { return out.contains ("Window 1 open"); }, 30000)) << host.getOutput();

    const auto window = findWindow ("OrvaTolvo 1");
    ASSERT_TRUE (window.isNotEmpty());

    // The editor fills the window's client area at its fixed size, on the
    // editor's background colour.
    juce::Image shot;
    ASSERT_TRUE (waitForScreen (window, screens.getChildFile ("01-open.png"), [&] (const juce::Image& image) {
        shot = image;
        return image.getWidth() == 830 && image.getHeight() == 733 && coloursMatch (pixel (image, 5, 728), juce::Colour (0xff1a1a1a));
    })) << "screenshot "
        << shot.getWidth() << " x " << shot.getHeight();

    // The window manager may not have given the new window the focus yet when
    // the first close key arrives: activate and close again until it ends.
    bool exited = false;

    for (int attempt = 0; attempt < 3 && ! exited; ++attempt)
    {
        runProgram ({ "xdotool", "windowactivate", "--sync", window });
        ASSERT_TRUE (pressKeys ("alt+F4"));
        exited = host.waitForExit (10000);
    }

    ASSERT_TRUE (exited) << host.getOutput();

    const auto output = host.getOutput();
    EXPECT_EQ (host.getExitCode(), 0) << output;
    EXPECT_TRUE (output.contains ("Window 1 closed")) << output;
    EXPECT_TRUE (output.contains ("(silent)")) << output;

    const auto blocks = output.fromLastOccurrenceOf ("Processed ", false, false).getIntValue();
    EXPECT_GT (blocks, 10) << output;
}

//==============================================================================
// What a host does to an editor: open it and close it again and again, at
// every route, while the audio thread runs, in a real window, leaving nothing
// behind.
TEST (EditorEndToEnd, EditorOpensAndClosesAgainAndAgainAtEveryRouteWhileAudioRuns)
{
    if (! haveXTools())
        GTEST_SKIP() << "needs an X display with xdotool and import (scripts/with-display.sh)";

    struct Case
    {
        const char* name;
        juce::String token;
        std::vector<FixtureBank> history;
        std::function<bool (const juce::Image&)> shows;
    };

    const std::vector<Case> cases {
        { "signed-out", {}, { { "kept", { { "C", { 48, 52, 55 }, 60 } } } }, showsLoginForm },
        { "no-history", "token-1", {}, showsNewSession },
        { "history", "token-1", { { "kept", { { "C", { 48, 52, 55 }, 60 } } } }, showsMainScreen },
    };

    const auto screens = screensFolder ("lifecycle");

    // Each case is a process of its own, so the plug-in reads its data file afresh.
    for (const auto& c : cases)
    {
        writeHistoryFixture (c.history, c.token);

        auto command = hostCommand (1);
        command.addArray ({ "--reopen", "6", "--reopen-ms", "1200" });
        WatchedProcess host;
        ASSERT_TRUE (host.start (command, true));
        ASSERT_TRUE (host.waitForOutput ([] (const auto& out) { return out.contains ("Window 1 open"); }, 30000)) << host.getOutput();

        const auto window = findWindow ("OrvaTolvo 1");
        ASSERT_TRUE (window.isNotEmpty());
        EXPECT_TRUE (waitForScreen (window, screens.getChildFile (juce::String (c.name) + ".png"), c.shows, 1000)) << c.name;

        ASSERT_TRUE (host.waitForExit (60000)) << host.getOutput();
        const auto output = host.getOutput();
        EXPECT_EQ (host.getExitCode(), 0) << output;
        EXPECT_TRUE (output.contains ("Reopened the editors 6 times")) << output;
        EXPECT_TRUE (output.contains ("(silent)")) << output;
        // JUCE's leak detector (kept in this build) reports any JUCE object of the
        // plug-in or the host left over when they unload.
        EXPECT_FALSE (output.contains ("juce_LeakedObjectDetector")) << output;
    }
}

//==============================================================================
// The whole road of a user: a failed and a good sign-in, a new session from a
// prompt, the bank played from the input keyboard into the host's MIDI, and
// sign-out from the settings menu; a second instance's editor follows every
// change of screen. The walk checks each screen and the MIDI as it goes; its
// report names every step once, in order, with the MIDI the host received.
TEST (EditorEndToEnd, WalkFromSignInToPlayedChordAndSignOutInTwoWindows)
{
    if (! haveXTools())
        GTEST_SKIP() << "needs an X display with xdotool and import (scripts/with-display.sh)";

    const auto account = demoAccount();
    ASSERT_TRUE (account.isObject());

    StandInOnBuiltPort service;
    ASSERT_TRUE (service.isRunning()) << "the stand-in service could not start on port " << TOLVO_SERVICE_PORT;

    // The walk starts from a user without a data file.
    const auto dataFile = tolvo::test::userDataFolder().getChildFile ("orva-tolvo/data.json");
    dataFile.deleteFile();

    juce::StringArray report;
    auto settings = walkSettings (dataFile, "walk", report);
    settings.signOutAtEnd = true;

    const auto outcome = walkthrough::run (settings);
    ASSERT_TRUE (outcome.passed) << outcome.failure << "\n"
                                 << report.joinIntoString ("\n") << "\n"
                                 << outcome.hostOutput;

    // The chord of the key, received whole, and ended whole by the release.
    auto sorted = [] (std::vector<int> notes) {
        std::sort (notes.begin(), notes.end());
        return notes;
    };
    ASSERT_FALSE (outcome.chordNotes.empty());
    EXPECT_EQ (sorted (outcome.noteOns), sorted (outcome.chordNotes));
    EXPECT_EQ (sorted (outcome.noteOffs), sorted (outcome.chordNotes));

    // Every step announced once, in order, each with its MIDI; the key's step lists
    // a note-on and a note-off for every note of its chord.
    const auto numSteps = walkthrough::stepTitles ({}, true).size();
    EXPECT_EQ (numSteps, 8);
    EXPECT_EQ (outcome.numSteps, numSteps);
    int expectedStep = 1;
    juce::StringArray keyStep;

    for (int i = 0; i < report.size(); ++i)
    {
        if (! report[i].startsWith ("== Step "))
            continue;

        EXPECT_TRUE (report[i].startsWith ("== Step " + juce::String (expectedStep) + " of " + juce::String (numSteps) + ": ")) << report[i];
        int end = i + 1;

        while (end < report.size() && ! report[end].startsWith ("=="))
            ++end;

        const juce::StringArray lines (report.strings.getRawDataPointer() + i, end - i);
        EXPECT_TRUE (lines.joinIntoString ("\n").contains ("   MIDI received by the host")) << lines.joinIntoString ("\n");
        EXPECT_TRUE (lines.joinIntoString ("\n").contains (".png")) << lines.joinIntoString ("\n");

        if (expectedStep == outcome.keyStep)
            keyStep = lines;

        ++expectedStep;
    }

    EXPECT_EQ (expectedStep, numSteps + 1) << report.joinIntoString ("\n");
    std::vector<int> reportedOns, reportedOffs;

    for (const auto& line : keyStep)
    {
        const auto note = line.fromFirstOccurrenceOf ("(", false, false).upToFirstOccurrenceOf (")", false, false).getIntValue();

        // Each chord note is written as a note-off, then the note-on, of the note:
        // the note-offs after the last note-on are the release's.
        if (line.contains ("note-on "))
        {
            reportedOns.push_back (note);
            reportedOffs.clear();
        }
        else if (line.contains ("note-off "))
        {
            reportedOffs.push_back (note);
        }
    }

    EXPECT_EQ (sorted (reportedOns), sorted (outcome.chordNotes)) << keyStep.joinIntoString ("\n");
    EXPECT_EQ (sorted (reportedOffs), sorted (outcome.chordNotes)) << keyStep.joinIntoString ("\n");

    // Nothing but the walk's own report.
    for (const auto& line : report)
        EXPECT_FALSE (line.contains ("[ RUN") || line.contains ("PASSED") || line.contains ("[  ")) << line;
}

//==============================================================================
// The main job run twice over one data folder, with the stand-in service stopped
// and started again in between on the same state file: the first walk signs in
// and closes the windows signed in; the second opens signed in with the token
// the data file kept, starts a new session from the main screen, and the
// restarted service takes the token for a new bank.
TEST (EditorEndToEnd, SecondWalkOpensSignedInWithTheKeptTokenAndGeneratesAfterTheServiceRestarts)
{
    if (! haveXTools())
        GTEST_SKIP() << "needs an X display with xdotool and import (scripts/with-display.sh)";

    StandInOnBuiltPort service;
    ASSERT_TRUE (service.isRunning()) << "the stand-in service could not start on port " << TOLVO_SERVICE_PORT;

    const auto dataFile = tolvo::test::userDataFolder().getChildFile ("orva-tolvo/data.json");
    dataFile.deleteFile();

    juce::StringArray firstReport;
    const auto first = walkthrough::run (walkSettings (dataFile, "walk-first", firstReport));
    ASSERT_TRUE (first.passed) << first.failure << "\n"
                               << firstReport.joinIntoString ("\n") << "\n"
                               << first.hostOutput;
    EXPECT_FALSE (first.start.signedIn);
    EXPECT_TRUE (walkthrough::startOf (dataFile).signedIn) << "the first walk closed without keeping its token";
    EXPECT_TRUE (firstReport.joinIntoString ("\n").contains ("The token stays in " + dataFile.getFullPathName()));

    ASSERT_TRUE (service.restart());

    juce::StringArray report;
    const auto second = walkthrough::run (walkSettings (dataFile, "walk-second", report));
    ASSERT_TRUE (second.passed) << second.failure << "\n"
                                << report.joinIntoString ("\n") << "\n"
                                << second.hostOutput;

    // Signed in from the start: no login form, the main screen, then a new session.
    EXPECT_TRUE (second.start.signedIn);
    EXPECT_TRUE (second.start.hasHistory);
    EXPECT_EQ (second.titles, walkthrough::stepTitles (second.start, false));
    EXPECT_EQ (second.numSteps, second.titles.size());
    EXPECT_TRUE (second.titles[0].contains ("signed in with the kept token")) << second.titles[0];
    EXPECT_TRUE (second.titles[1].contains ("Start new session")) << second.titles[1];
    EXPECT_FALSE (report.joinIntoString ("\n").containsIgnoreCase ("password")) << report.joinIntoString ("\n");
    EXPECT_TRUE (report[0].startsWith ("== Step 1 of " + juce::String (second.titles.size()) + ": ")) << report[0];

    // A new bank from the restarted service, paid with the credits the first walk left.
    EXPECT_EQ (second.banksBefore, 1);
    EXPECT_EQ (second.banksAfter, 2);
    EXPECT_EQ (second.creditsBefore, first.creditsAfter);
    EXPECT_LT (second.creditsAfter, second.creditsBefore);

    // Its chord played into the host.
    ASSERT_FALSE (second.chordNotes.empty());
    EXPECT_EQ (second.noteOns.size(), second.chordNotes.size());
    EXPECT_EQ (second.noteOffs.size(), second.chordNotes.size());
}
} // namespace tolvo::host::test
