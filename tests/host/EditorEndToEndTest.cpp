// The editor end to end, as a user meets it: tolvo-host opens the built
// plug-in's editor in real top-level windows on an X display (Xvfb with a
// window manager in CI) while its audio thread keeps processing blocks, the
// stand-in service answers on the address the plug-in was built with, and the
// test drives the windows only through real X input (xdotool) and looks at
// them only through screenshots (ImageMagick's import), which it keeps in
// the build tree under e2e-screens/.
#include "host/HostTestSupport.h"
#include "host/X11Session.h"
#include "tools/host/ChordBankFile.h"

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

    juce::Colour pixel (const juce::Image& image, int x, int y)
    {
        return image.isValid() && image.getBounds().contains (x, y) ? image.getPixelAt (x, y) : juce::Colour();
    }

    const juce::Colour accent { 0xfff9cc04 };
    const juce::Colour lilac { 0xffa9c1ff };
    const juce::Colour keyBar { 0xff426bff };

    // Which screen a window shows, told by a few pixels that only that screen
    // paints in that colour (editor coordinates; the overlay's dimming changes them).
    bool showsLoginForm (const juce::Image& image)
    {
        return coloursMatch (pixel (image, 230, 563), accent) && ! coloursMatch (pixel (image, 695, 476), accent);
    }

    bool showsNewSession (const juce::Image& image)
    {
        return coloursMatch (pixel (image, 695, 476), accent) && ! coloursMatch (pixel (image, 230, 563), accent);
    }

    bool showsMainScreen (const juce::Image& image)
    {
        return coloursMatch (pixel (image, 600, 660), lilac);
    }

    /** The failure text of the login form: red text pixels where its error label sits. */
    bool showsLoginError (const juce::Image& image)
    {
        int redPixels = 0;

        for (int y = 451; y < 481; ++y)
            for (int x = 312; x < 562; ++x)
                if (const auto c = pixel (image, x, y); c.getRed() > 200 && c.getGreen() < 140 && c.getBlue() < 140)
                    ++redPixels;

        return redPixels > 20;
    }

    /** The runs of chord-bar pixels along the input keyboard's white keys, as their centres. */
    std::vector<int> chordBarCentres (const juce::Image& image)
    {
        std::vector<int> centres;
        int runStart = -1;

        for (int x = 35; x <= 795; ++x)
        {
            const auto onBar = x < 795 && coloursMatch (pixel (image, x, 471), keyBar, 12);

            if (onBar && runStart < 0)
                runStart = x;

            if (! onBar && runStart >= 0)
            {
                if (x - runStart >= 6)
                    centres.push_back ((runStart + x) / 2);

                runStart = -1;
            }
        }

        return centres;
    }

    bool isBlackKey (int note)
    {
        const auto n = note % 12;
        return n == 1 || n == 3 || n == 6 || n == 8 || n == 10;
    }

    /** The notes of the note-on lines of the host's output, in order. */
    std::vector<int> printedNoteOns (const juce::String& output)
    {
        std::vector<int> notes;

        for (const auto& line : juce::StringArray::fromLines (output))
            if (line.contains ("note-on"))
                notes.push_back (line.fromFirstOccurrenceOf ("(", false, false).upToFirstOccurrenceOf (")", false, false).getIntValue());

        return notes;
    }

    /** The centre of an item of the settings menu in a screenshot of the whole
        screen: the menu is the panel-coloured box with a white outline; its ten
        rows (eight items, then after a separator the version and the language
        submenu) share its height. */
    std::optional<juce::Point<int>> findMenuItem (const juce::Image& screen, int itemNumber)
    {
        const juce::Colour panel { 0xff3f3f3f };
        const auto isWhite = [&] (int x, int y) { return coloursMatch (pixel (screen, x, y), juce::Colours::white, 20); };

        for (int y = 0; y + 1 < screen.getHeight(); ++y)
        {
            for (int x = 0; x + 120 < screen.getWidth(); ++x)
            {
                if (! isWhite (x, y) || ! coloursMatch (pixel (screen, x + 60, y + 1), panel) || ! isWhite (x + 60, y))
                    continue;

                int bottom = y + 1;

                while (bottom < screen.getHeight() && ! isWhite (x + 3, bottom))
                    ++bottom;

                const auto height = bottom - y;

                if (height < 150)
                    continue;

                const auto rowHeight = (height - 14) / 10;
                return juce::Point<int> (x + 60, y + 2 + (itemNumber - 1) * rowHeight + rowHeight / 2);
            }
        }

        return std::nullopt;
    }

    /** Echoes the steps (and the host's lines) when the walk-through runs for a person. */
    void narrate (const juce::String& text)
    {
        if (std::getenv ("TOLVO_E2E_ECHO") != nullptr)
            std::cout << text << std::endl;
    }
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
// change of screen.
TEST (EditorEndToEnd, WalkFromSignInToPlayedChordAndSignOutInTwoWindows)
{
    if (! haveXTools())
        GTEST_SKIP() << "needs an X display with xdotool and import (scripts/with-display.sh)";

    const auto screens = screensFolder ("walk");
    screens.deleteRecursively();
    const auto account = demoAccount();
    ASSERT_TRUE (account.isObject());

    StandInOnBuiltPort service;
    ASSERT_TRUE (service.isRunning()) << "the stand-in service could not start on port " << TOLVO_SERVICE_PORT;

    WatchedProcess host;
    ASSERT_TRUE (host.start (hostCommand (2)));
    ASSERT_TRUE (host.waitForOutput ([] (const auto& out) { return out.contains ("Window 2 open"); }, 30000)) << host.getOutput();

    const auto first = findWindow ("OrvaTolvo 1");
    const auto second = findWindow ("OrvaTolvo 2");
    ASSERT_TRUE (first.isNotEmpty() && second.isNotEmpty());

    const auto activate = [] (const juce::String& window) {
        return runProgram ({ "xdotool", "windowactivate", "--sync", window }).has_value();
    };

    // Both windows show the screen the check expects; the second one's picture is
    // taken while it is on top, so it is whole.
    const auto expectBoth = [&] (const juce::String& step, const std::function<bool (const juce::Image&)>& check) {
        narrate ("== " + step);
        activate (second);
        const auto secondOk = waitForScreen (second, screens.getChildFile (step + "-second.png"), check);
        activate (first);
        const auto firstOk = waitForScreen (first, screens.getChildFile (step + ".png"), check);
        return firstOk && secondOk;
    };

    // 1. Signed out: the login form.
    ASSERT_TRUE (expectBoth ("01-login-form", showsLoginForm)) << host.getOutput();

    // 2. A wrong password: the failure text, and still the login form.
    ASSERT_TRUE (clickAt (first, 415, 348));
    ASSERT_TRUE (typeText (account["username"].toString()));
    ASSERT_TRUE (clickAt (first, 415, 428));
    ASSERT_TRUE (typeText ("not-the-password"));
    ASSERT_TRUE (clickAt (first, 230, 563));
    narrate ("== 02-failed-sign-in");
    EXPECT_TRUE (waitForScreen (first, screens.getChildFile ("02-failed-sign-in.png"),
                                [] (const juce::Image& image) { return showsLoginForm (image) && showsLoginError (image); }));

    // 3. The demo account's password, sent with Return: an empty history leads to
    //    the new-session screen, in both windows.
    ASSERT_TRUE (clickAt (first, 415, 428));
    ASSERT_TRUE (pressKeys ("ctrl+a"));
    ASSERT_TRUE (typeText (account["password"].toString()));
    ASSERT_TRUE (pressKeys ("Return"));
    ASSERT_TRUE (expectBoth ("03-new-session", showsNewSession)) << host.getOutput();

    // 4. A prompt, then Generate: the main screen, with the new bank on the input keyboard.
    ASSERT_TRUE (clickAt (first, 400, 300));
    ASSERT_TRUE (typeText ("warm jazz chords in D minor"));
    narrate ("== 04-prompt");
    screenshot (first, screens.getChildFile ("04-prompt.png"));
    ASSERT_TRUE (clickAt (first, 695, 476));

    std::vector<int> bars;
    narrate ("== 05-main-screen");
    ASSERT_TRUE (waitForScreen (
        first, screens.getChildFile ("05-main-screen.png"), [&] (const juce::Image& image) {
            bars = chordBarCentres (image);
            return showsMainScreen (image) && ! bars.empty();
        },
        30000))
        << host.getOutput();
    ASSERT_TRUE (expectBoth ("05-main-screen", showsMainScreen));

    const auto history = ChordBankFile::readHistory (tolvo::test::userDataFolder().getChildFile ("orva-tolvo/data.json"));
    ASSERT_EQ (history.size(), 1u);
    ASSERT_EQ (history[0].statusCode, 0);

    // 5. A press on the first marked white key plays the chord of the bank's lowest
    //    mapped white key, and the host receives its notes.
    int lowestWhiteKey = -1;

    for (const auto key : history[0].mappedKeys())
        if (! isBlackKey (key) && lowestWhiteKey < 0)
            lowestWhiteKey = key;

    ASSERT_GE (lowestWhiteKey, 0);
    const auto* chord = history[0].chordForKey (lowestWhiteKey);
    ASSERT_NE (chord, nullptr);

    const auto before = host.getOutput().length();
    ASSERT_TRUE (runProgram ({ "xdotool", "mousemove", "--sync", "--window", first, juce::String (bars.front()), "462" }).has_value());
    ASSERT_TRUE (runProgram ({ "xdotool", "mousedown", "1" }).has_value());
    juce::Thread::sleep (600);
    narrate ("== 06-key-pressed");
    screenshot (first, screens.getChildFile ("06-key-pressed.png"));
    ASSERT_TRUE (runProgram ({ "xdotool", "mouseup", "1" }).has_value());

    const auto expected = chord->notes;
    std::vector<int> played;
    EXPECT_TRUE (host.waitForOutput ([&] (const juce::String& out) {
        played = printedNoteOns (out.substring (before));
        return played.size() >= expected.size();
    },
                                     10000))
        << host.getOutput().substring (before);
    std::vector<int> sortedPlayed (played.begin(), played.begin() + (std::ptrdiff_t) juce::jmin (played.size(), expected.size()));
    std::sort (sortedPlayed.begin(), sortedPlayed.end());
    auto sortedExpected = expected;
    std::sort (sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ (sortedPlayed, sortedExpected) << "key " << lowestWhiteKey << ", chord " << chord->name << "\n"
                                             << host.getOutput().substring (before);
    narrate (host.getOutput().substring (before).trim());

    // 6. The settings menu's Logout: every window returns to the login form.
    ASSERT_TRUE (clickAt (first, 795, 34));
    juce::Thread::sleep (700);
    const auto menuShot = screenshot ("root", screens.getChildFile ("07-settings-menu.png"));
    ASSERT_TRUE (menuShot.isValid());
    const auto logout = findMenuItem (menuShot, 7);
    ASSERT_TRUE (logout.has_value()) << "no settings menu on screen";
    ASSERT_TRUE (runProgram ({ "xdotool", "mousemove", "--sync", juce::String (logout->x), juce::String (logout->y) }).has_value());
    juce::Thread::sleep (300);
    screenshot ("root", screens.getChildFile ("07-settings-menu-logout.png"));
    ASSERT_TRUE (runProgram ({ "xdotool", "click", "1" }).has_value());
    ASSERT_TRUE (expectBoth ("08-signed-out", showsLoginForm)) << host.getOutput();

    const auto data = juce::JSON::parse (tolvo::test::userDataFolder().getChildFile ("orva-tolvo/data.json"));
    EXPECT_TRUE (data["apiToken"].toString().isEmpty());

    activate (first);
    ASSERT_TRUE (pressKeys ("alt+F4"));
    ASSERT_TRUE (host.waitForExit (20000)) << host.getOutput();
    EXPECT_EQ (host.getExitCode(), 0) << host.getOutput();
    EXPECT_TRUE (host.getOutput().contains ("(silent)")) << host.getOutput();
    narrate ("== Screenshots: " + screens.getFullPathName());
}
} // namespace tolvo::host::test
