// What a user's host prints when the plug-in goes: tolvo-host opens the built
// plug-in's editor on an X display, a user signs in against the stand-in service
// and generates a bank through real X input, closes the window, and the host
// releases the instance and unloads the plug-in file. JUCE's checks are on in
// test builds, so a timer left running at JUCE's shutdown or an object counted
// by the leak detector when the file unloads shows up on the host's error output.
#include "host/HostTestSupport.h"
#include "tools/walkthrough/Walkthrough.h"
#include "tools/host/ChordBankFile.h"

#include "TestUtils.h"

namespace tolvo::host::test
{
namespace
{
    using walkthrough::showsLoginForm;
    using walkthrough::showsMainScreen;
    using walkthrough::showsNewSession;

    const juce::File binaries { TOLVO_BINARY_DIR };

    // The harness is built with the plug-in's JUCE settings (TOLVO_JUCE_CHECKS).
#if JUCE_LOG_ASSERTIONS && JUCE_CHECK_MEMORY_LEAKS
    constexpr bool juceChecksOn = true;
#else
    constexpr bool juceChecksOn = false;
#endif
    /** The lines of the host's output that JUCE's checks wrote: failed assertions
        (the leak detector's report is one) and leak messages. */
    juce::StringArray checkReports (const juce::String& output)
    {
        juce::StringArray reports;

        for (const auto& line : juce::StringArray::fromLines (output))
            if (line.contains ("JUCE Assertion failure") || line.contains ("Leaked objects") || line.contains ("Dangling pointer"))
                reports.add (line);

        return reports;
    }

    juce::StringArray hostCommand()
    {
        return { binaries.getChildFile ("tools/host/tolvo-host").getFullPathName(), "--editor", "--plugin",
                 builtPlugin().getFullPathName(), "--seconds", "180" };
    }

    /** Closes the window from the window manager, as a user does; the editor goes, the host
        releases the instance (JUCE's shutdown inside the plug-in) and unloads the file as it
        ends. Returns what the host printed, its error output included. */
    juce::String closeAndCollectOutput (WatchedProcess& host, const juce::String& window)
    {
        bool exited = false;

        for (int attempt = 0; attempt < 3 && ! exited; ++attempt)
        {
            runProgram ({ "xdotool", "windowactivate", "--sync", window });
            pressKeys ("alt+F4");
            exited = host.waitForExit (15000);
        }

        const auto output = host.getOutput();
        EXPECT_TRUE (exited) << output;
        EXPECT_EQ (host.getExitCode(), 0) << output;
        EXPECT_TRUE (output.contains ("Window 1 closed")) << output;
        EXPECT_TRUE (output.contains ("(silent)")) << output;
        return output;
    }
} // namespace

// The sign-in form shows an embedded picture until the window closes.
TEST (EditorShutdown, SignedOutEditorClosedAndUnloadedLeavesNothingOnTheHostsErrorOutput)
{
    if (! juceChecksOn)
        GTEST_SKIP() << "JUCE's checks are off in this build tree: configure it with -DTOLVO_JUCE_CHECKS=ON";

    if (! haveXTools())
        GTEST_SKIP() << "needs an X display with xdotool and import (scripts/with-display.sh)";

    WatchedProcess host;
    ASSERT_TRUE (host.start (hostCommand(), true));
    ASSERT_TRUE (host.waitForOutput ([] (const auto& out) { return out.contains ("Window 1 open"); }, 30000)) << host.getOutput();

    const auto window = findWindow ("OrvaTolvo 1");
    ASSERT_TRUE (window.isNotEmpty());
    const auto screens = binaries.getChildFile ("e2e-screens").getChildFile ("shutdown");
    ASSERT_TRUE (waitForScreen (window, screens.getChildFile ("signed-out.png"), showsLoginForm)) << host.getOutput();

    const auto output = closeAndCollectOutput (host, window);
    EXPECT_EQ (checkReports (output).joinIntoString ("\n"), juce::String()) << output;
}

// A user's first session: signed in from a fresh data folder, the first bank of the
// process generated, then the window closed.
TEST (EditorShutdown, SignInGenerateCloseAndUnloadLeaveNothingOnTheHostsErrorOutput)
{
    if (! juceChecksOn)
        GTEST_SKIP() << "JUCE's checks are off in this build tree: configure it with -DTOLVO_JUCE_CHECKS=ON";

    if (! haveXTools())
        GTEST_SKIP() << "needs an X display with xdotool and import (scripts/with-display.sh)";

    const auto account = demoAccount();
    ASSERT_TRUE (account.isObject());

    StandInOnBuiltPort service;
    ASSERT_TRUE (service.isRunning()) << "the stand-in service could not start on port " << TOLVO_SERVICE_PORT;

    const auto screens = binaries.getChildFile ("e2e-screens").getChildFile ("shutdown");
    WatchedProcess host;
    ASSERT_TRUE (host.start (hostCommand(), true));
    ASSERT_TRUE (host.waitForOutput ([] (const auto& out) { return out.contains ("Window 1 open"); }, 30000)) << host.getOutput();

    const auto window = findWindow ("OrvaTolvo 1");
    ASSERT_TRUE (window.isNotEmpty());
    ASSERT_TRUE (waitForScreen (window, screens.getChildFile ("01-login-form.png"), showsLoginForm)) << host.getOutput();

    // Sign in as the demo account: a fresh data folder has no history, so the new-session screen follows.
    ASSERT_TRUE (clickAt (window, 415, 348));
    ASSERT_TRUE (typeText (account["username"].toString()));
    ASSERT_TRUE (clickAt (window, 415, 428));
    ASSERT_TRUE (typeText (account["password"].toString()));
    ASSERT_TRUE (pressKeys ("Return"));
    ASSERT_TRUE (waitForScreen (window, screens.getChildFile ("02-new-session.png"), showsNewSession)) << host.getOutput();

    // A prompt, then Generate: the main screen with the new bank, which the history keeps.
    ASSERT_TRUE (clickAt (window, 400, 300));
    ASSERT_TRUE (typeText ("bright pop chords in G major"));
    ASSERT_TRUE (clickAt (window, 695, 476));
    ASSERT_TRUE (waitForScreen (window, screens.getChildFile ("03-main-screen.png"), showsMainScreen, 30000)) << host.getOutput();
    const auto history = ChordBankFile::readHistory (tolvo::test::userDataFolder().getChildFile ("orva-tolvo/data.json"));
    ASSERT_EQ (history.size(), 1u);
    ASSERT_EQ (history[0].statusCode, 0);

    const auto output = closeAndCollectOutput (host, window);
    EXPECT_EQ (checkReports (output).joinIntoString ("\n"), juce::String()) << output;
}
} // namespace tolvo::host::test
