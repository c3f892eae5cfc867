// Keyboard focus of the editor inside tolvo-host's window, under a window
// manager that focuses the host's top-level window on every click and on
// every activation: typed text must reach the field the user clicked, in
// fresh sign-ins, in sign-out and sign-in rounds, and after the window
// manager activates the window again. Only real X input (xdotool) and
// screenshots; the X focus window is reported when a round fails.
//
// TOLVO_FOCUS_ROUNDS sets how many rounds each test runs (a few by default).
#include "host/HostTestSupport.h"
#include "tools/walkthrough/Walkthrough.h"

#include "TestUtils.h"

namespace tolvo::host::test
{
namespace
{
    using walkthrough::findMenuItem;
    using walkthrough::pixel;
    using walkthrough::showsLoginForm;
    using walkthrough::showsMainScreen;
    using walkthrough::showsNewSession;

    const juce::File binaries { TOLVO_BINARY_DIR };

    int rounds (int byDefault)
    {
        if (const char* text = std::getenv ("TOLVO_FOCUS_ROUNDS"))
            return juce::jmax (1, juce::String (text).getIntValue());

        return byDefault;
    }

    juce::StringArray hostCommand()
    {
        return { binaries.getChildFile ("tools/host/tolvo-host").getFullPathName(),
                 "--editor",
                 "--plugin",
                 builtPlugin().getFullPathName(),
                 "--seconds",
                 "600" };
    }

    /** The right end of the typed text on the first line of the new-session prompt
        (white; the placeholder is grey), or -1 when there is none. */
    int promptTextEnd (const juce::Image& image)
    {
        int end = -1;

        for (int y = 170; y < 194; ++y)
            for (int x = 40; x < 790; ++x)
                if (const auto c = pixel (image, x, y); c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200)
                    end = juce::jmax (end, x);

        return end;
    }

    /** The window that holds the X keyboard focus, with its place in the window tree. */
    juce::String describeFocus()
    {
        const auto focus = runProgram ({ "xdotool", "getwindowfocus", "-f" });

        if (! focus.has_value())
            return "(no focus window)";

        const auto id = "0x" + juce::String::toHexString (focus->trim().getLargeIntValue());
        const auto info = runProgram ({ "xwininfo", "-tree", "-id", id });
        const auto parent = info.has_value() ? info->fromFirstOccurrenceOf ("Parent window id:", false, false).upToFirstOccurrenceOf ("\n", false, false).trim()
                                             : juce::String();
        const auto size = runProgram ({ "xwininfo", "-id", id });
        const auto width = size.has_value() ? size->fromFirstOccurrenceOf ("Width:", false, false).getIntValue() : 0;
        const auto height = size.has_value() ? size->fromFirstOccurrenceOf ("Height:", false, false).getIntValue() : 0;
        return "X focus on " + id + " (" + juce::String (width) + " x " + juce::String (height) + "), parent " + parent;
    }

    /** Signs in through the login form with real clicks and typing, as a user does. */
    bool signIn (const juce::String& window, const juce::var& account)
    {
        return clickAt (window, 415, 348) && typeText (account["username"].toString()) && clickAt (window, 415, 428)
               && typeText (account["password"].toString()) && pressKeys ("Return");
    }

    const juce::File screens = binaries.getChildFile ("e2e-screens").getChildFile ("focus");
} // namespace

//==============================================================================
// A fresh host with a signed-out editor, a sign-in, a click into the prompt box
// and typing; then the window manager activates the window again (as when the
// user comes back to the host from another window) and the typing goes on.
TEST (EditorFocus, PromptTakesTheTypingAfterAFreshSignInAndAfterTheWindowIsActivatedAgain)
{
    if (! haveXTools())
        GTEST_SKIP() << "needs an X display with xdotool and import (scripts/with-display.sh)";

    const auto account = demoAccount();
    StandInOnBuiltPort service;
    ASSERT_TRUE (service.isRunning()) << "the stand-in service could not start on port " << TOLVO_SERVICE_PORT;

    int clickFailures = 0, activationFailures = 0;
    const auto total = rounds (3);

    for (int round = 1; round <= total; ++round)
    {
        const auto shot = screens.getChildFile ("prompt-" + juce::String (round) + ".png");
        writeHistoryFixture ({});

        WatchedProcess host;
        ASSERT_TRUE (host.start (hostCommand(), true));
        ASSERT_TRUE (host.waitForOutput ([] (const auto& out) { return out.contains ("Window 1 open"); }, 30000)) << host.getOutput();
        const auto window = findWindow ("OrvaTolvo 1");
        ASSERT_TRUE (window.isNotEmpty());
        ASSERT_TRUE (waitForScreen (window, shot, showsLoginForm)) << "round " << round;

        ASSERT_TRUE (signIn (window, account));
        ASSERT_TRUE (waitForScreen (window, shot, showsNewSession, 20000)) << "round " << round << ": the sign-in did not arrive";

        // The first click into the prompt box, and typing.
        ASSERT_TRUE (clickAt (window, 400, 300));
        const auto focusAfterClick = describeFocus();
        ASSERT_TRUE (typeText ("warm"));
        int firstEnd = -1;
        const auto typed = waitForScreen (
            window, shot, [&] (const juce::Image& image) { return (firstEnd = promptTextEnd (image)) > 0; }, 3000);

        if (! typed)
        {
            ++clickFailures;
            ADD_FAILURE() << "round " << round << ": the typed text did not reach the prompt after the first click; "
                          << focusAfterClick;
            continue;
        }

        // The window manager activates the window; the typing goes on in the prompt.
        ASSERT_TRUE (runProgram ({ "xdotool", "windowactivate", "--sync", window }).has_value());
        juce::Thread::sleep (300);
        const auto focusAfterActivation = describeFocus();
        ASSERT_TRUE (typeText (" jazz chords"));

        if (! waitForScreen (
                window, shot, [&] (const juce::Image& image) { return promptTextEnd (image) > firstEnd + 40; }, 3000))
        {
            ++activationFailures;
            ADD_FAILURE() << "round " << round << ": the typing after the window was activated again was lost; "
                          << focusAfterActivation;
        }

        host.kill();
    }

    std::cout << "[ rounds   ] " << total << ", lost after the first click " << clickFailures << ", lost after activation "
              << activationFailures << std::endl;
}

//==============================================================================
// One host, signed in on the main screen: rounds of sign-out from the settings
// menu and sign-in typing the user name and password at once.
TEST (EditorFocus, UserNameTakesTheTypingInSignOutAndSignInRounds)
{
    if (! haveXTools())
        GTEST_SKIP() << "needs an X display with xdotool and import (scripts/with-display.sh)";

    const auto account = demoAccount();
    StandInOnBuiltPort service;
    ASSERT_TRUE (service.isRunning()) << "the stand-in service could not start on port " << TOLVO_SERVICE_PORT;

    writeHistoryFixture ({ { "kept", { { "C", { 48, 52, 55 }, 60 } } } }, "token-1");
    WatchedProcess host;
    ASSERT_TRUE (host.start (hostCommand(), true));
    ASSERT_TRUE (host.waitForOutput ([] (const auto& out) { return out.contains ("Window 1 open"); }, 30000)) << host.getOutput();
    const auto window = findWindow ("OrvaTolvo 1");
    ASSERT_TRUE (window.isNotEmpty());

    const auto shot = screens.getChildFile ("signout.png");
    ASSERT_TRUE (waitForScreen (window, shot, showsMainScreen));

    int failures = 0;
    const auto total = rounds (3);

    for (int round = 1; round <= total; ++round)
    {
        // Sign-out from the settings menu.
        // The menu takes clicks a moment after it opens, and highlights what the pointer is on.
        ASSERT_TRUE (clickAt (window, 795, 34));
        juce::Thread::sleep (700);
        std::optional<juce::Point<int>> logout;
        ASSERT_TRUE (waitForScreen (
            "root", screens.getChildFile ("signout-menu.png"), [&] (const juce::Image& screen) {
                return (logout = findMenuItem (screen, 7)).has_value();
            },
            5000))
            << "round " << round << ": no settings menu on screen";
        ASSERT_TRUE (runProgram ({ "xdotool", "mousemove", "--sync", juce::String (logout->x), juce::String (logout->y) }).has_value());
        juce::Thread::sleep (300);
        ASSERT_TRUE (runProgram ({ "xdotool", "click", "1" }).has_value());
        ASSERT_TRUE (waitForScreen (window, shot, showsLoginForm)) << "round " << round;

        // The sign-in: a lost keystroke in the user name or the password leaves the login form up.
        ASSERT_TRUE (clickAt (window, 415, 348));
        const auto focusAfterClick = describeFocus();
        ASSERT_TRUE (typeText (account["username"].toString()));
        ASSERT_TRUE (clickAt (window, 415, 428) && typeText (account["password"].toString()) && pressKeys ("Return"));

        if (! waitForScreen (window, shot, showsMainScreen, 10000))
        {
            ++failures;
            ADD_FAILURE() << "round " << round << ": the sign-in did not go through (typed text lost); after the click into the user name "
                          << focusAfterClick;
            // Whatever was typed, the next round starts from the main screen again.
            ASSERT_TRUE (clickAt (window, 415, 348) && pressKeys ("ctrl+a") && typeText (account["username"].toString())
                         && clickAt (window, 415, 428) && pressKeys ("ctrl+a") && typeText (account["password"].toString())
                         && pressKeys ("Return"));
            ASSERT_TRUE (waitForScreen (window, shot, showsMainScreen, 10000)) << "round " << round;
        }
    }

    std::cout << "[ rounds   ] " << total << ", sign-ins lost " << failures << std::endl;
    host.kill();
}
} // namespace tolvo::host::test
