/*
 * Drives a walk through the editor open in two host windows: xdotool clicks and keystrokes steer
 * it, and pixel checks on screenshots, the data file and the host's printed output judge each
 * screen. plan turns the Start read from the data file into an ordered list of steps, and
 * stepTitles titles that same list, so the announced numbering matches the steps taken. Walk runs
 * the steps one by one: announce numbers a step, take performs it, endStep lists its screenshots
 * and the MIDI printed since the previous step, and the first fail stops the walk and keeps its
 * message. generate fills bank, keys and bars, which playChord needs later, and close alone
 * decides whether the walk passed.
 */
#include "tools/walkthrough/Walkthrough.h"

#include "tools/host/ChordBankFile.h"

#include <algorithm>
#include <optional>

namespace tolvo::walkthrough
{
using namespace tolvo::host::test;

juce::Colour pixel (const juce::Image& image, int x, int y)
{
    // An invalid image or a point outside its bounds gives a default juce::Colour instead of a
    // read. The colour checks below then fail, so a missing or small screenshot never matches a
    // screen.
    return image.isValid() && image.getBounds().contains (x, y) ? image.getPixelAt (x, y) : juce::Colour();
}

namespace
{
    // The colour the login-form and new-session checks look for at their sample points; lilac and
    // keyBar are read the same way by the main-screen and chord-bar checks.
    const juce::Colour accent { 0xfff9cc04 };
    const juce::Colour lilac { 0xffa9c1ff };
    const juce::Colour keyBar { 0xff426bff };
} // namespace

bool showsLoginForm (const juce::Image& image)
{
    // The two checks sample the same two points the other way round, so one image never satisfies
    // both. (230, 563) is also the point wrongPassword clicks to send the form.
    return coloursMatch (pixel (image, 230, 563), accent) && ! coloursMatch (pixel (image, 695, 476), accent);
}

bool showsNewSession (const juce::Image& image)
{
    // (695, 476) is the point generate clicks, so this screen is recognised by the accent colour
    // at that click point.
    return coloursMatch (pixel (image, 695, 476), accent) && ! coloursMatch (pixel (image, 230, 563), accent);
}

bool showsMainScreen (const juce::Image& image)
{
    return coloursMatch (pixel (image, 600, 660), lilac);
}

// Finds a menu on a whole-screen shot and returns the centre of row itemNumber, counted from 1. It
// assumes ten equal rows. It returns nothing when no frame of the required height is found.
std::optional<juce::Point<int>> findMenuItem (const juce::Image& screen, int itemNumber)
{
    const juce::Colour panel { 0xff3f3f3f };
    const auto isWhite = [&] (int x, int y) { return coloursMatch (pixel (screen, x, y), juce::Colours::white, 20); };

    // The scan runs top to bottom and then left to right, so the first matching corner wins. The
    // bounds keep y + 1 and x + 120 inside the image.
    for (int y = 0; y + 1 < screen.getHeight(); ++y)
    {
        for (int x = 0; x + 120 < screen.getWidth(); ++x)
        {
            // A candidate corner is white at (x, y) and at (x + 60, y), with the panel colour one
            // row below at x + 60: a white top edge over the panel.
            if (! isWhite (x, y) || ! coloursMatch (pixel (screen, x + 60, y + 1), panel) || ! isWhite (x + 60, y))
                continue;

            int bottom = y + 1;

            // Walks down column x + 3 to the next white pixel, taken as the bottom edge. If none
            // is found, bottom stops at the image height.
            while (bottom < screen.getHeight() && ! isWhite (x + 3, bottom))
                ++bottom;

            const auto height = bottom - y;

            // Shorter frames are skipped, so small white-edged shapes are not taken for the menu.
            if (height < 150)
                continue;

            // Example: a height of 164 gives a rowHeight of (164 - 14) / 10 = 15, and item 7 lands
            // at y + 2 + 6 * 15 + 7 = y + 99.
            const auto rowHeight = (height - 14) / 10;
            return juce::Point<int> (x + 60, y + 2 + (itemNumber - 1) * rowHeight + rowHeight / 2);
        }
    }

    return std::nullopt;
}

namespace
{
    /** The steps a walk can take, in the order they come. */
    enum class Step
    {
        openSignedOut,
        wrongPassword,
        signIn,
        openSignedIn,
        startNewSession,
        prompt,
        generate,
        playChord,
        settingsMenu,
        logout,
    };

    // Example: signed out, no history, signing out at the end gives 8 steps (openSignedOut,
    // wrongPassword, signIn, prompt, generate, playChord, settingsMenu, logout). Signed in with a
    // history and no sign-out gives 5 (openSignedIn, startNewSession, prompt, generate,
    // playChord).
    std::vector<Step> plan (const Start& start, bool signOutAtEnd)
    {
        std::vector<Step> steps;

        if (start.signedIn)
            steps.push_back (Step::openSignedIn);
        else
            steps.insert (steps.end(), { Step::openSignedOut, Step::wrongPassword, Step::signIn });

        // A history leads to the main screen, whose bottom strip starts a new session.
        if (start.hasHistory)
            steps.push_back (Step::startNewSession);

        // Every plan has generate before playChord, which playChord depends on for bank, keys and
        // bars.
        steps.insert (steps.end(), { Step::prompt, Step::generate, Step::playChord });

        if (signOutAtEnd)
            steps.insert (steps.end(), { Step::settingsMenu, Step::logout });

        return steps;
    }

    juce::String titleOf (Step step, const Start& start)
    {
        // Only the sign-in steps name the first screen; it follows hasHistory just as
        // bothShowFirstScreen does.
        const juce::String firstScreen = start.hasHistory ? "the main screen" : "the new-session screen";

        switch (step)
        {
            case Step::openSignedOut: return "The editor opens in two windows, signed out: both show the login form";
            case Step::wrongPassword: return "A wrong password: the login form shows its failure text";
            case Step::signIn: return "The demo account's password, sent with Return: both windows show " + firstScreen;
            case Step::openSignedIn: return "The editor opens in two windows, signed in with the kept token: both show " + firstScreen;
            case Step::startNewSession: return "\"Start new session\" (the strip at the bottom of the main screen): both windows show the new-session screen";
            case Step::prompt: return "A prompt typed into the new-session screen";
            case Step::generate: return "Generate: both windows show the main screen, the new bank marked on the Input keyboard";
            case Step::playChord: return "The first marked white key of the Input keyboard pressed, held and released: the host receives its chord";
            case Step::settingsMenu: return "The settings menu opened (top right), the pointer on Logout";
            case Step::logout: return "Logout: both windows return to the login form, and the data file keeps no token";
        }

        return {};
    }
} // namespace

// With no data file, the default-constructed Start is returned unchanged. Otherwise a non-empty
// apiToken means signed in, and a history holding at least one bank means hasHistory.
Start startOf (const juce::File& dataFile)
{
    Start start;

    if (! dataFile.existsAsFile())
        return start;

    const auto data = juce::JSON::parse (dataFile);
    start.signedIn = data["apiToken"].toString().isNotEmpty();
    start.hasHistory = ! host::ChordBankFile::readHistory (dataFile).empty();
    start.username = data["username"].toString();
    // A missing credits field converts from a void var and reads as 0.
    start.credits = (int) data["credits"];
    return start;
}

// Titles come from the same plan that walk runs, so the title for step n always describes the nth
// step taken.
juce::StringArray stepTitles (const Start& start, bool signOutAtEnd)
{
    juce::StringArray titles;

    for (const auto step : plan (start, signOutAtEnd))
        titles.add (titleOf (step, start));

    return titles;
}

namespace
{
    /** The failure text of the login form: red text pixels where its error label sits. */
    bool showsLoginError (const juce::Image& image)
    {
        int redPixels = 0;

        // A fixed 250 by 30 pixel box. A pixel counts as red when its red is above 200 and its
        // green and blue are both below 140.
        for (int y = 451; y < 481; ++y)
            for (int x = 312; x < 562; ++x)
                if (const auto c = pixel (image, x, y); c.getRed() > 200 && c.getGreen() < 140 && c.getBlue() < 140)
                    ++redPixels;

        // More than 20 such pixels are needed, so a few stray reddish pixels do not count as
        // failure text.
        return redPixels > 20;
    }

    /** The runs of chord-bar pixels along the input keyboard's white keys, as their centres. */
    std::vector<int> chordBarCentres (const juce::Image& image)
    {
        std::vector<int> centres;
        int runStart = -1;

        // The loop goes one past the last sampled column. There onBar is forced false, so a run
        // that reaches the right edge is still closed and counted.
        for (int x = 35; x <= 795; ++x)
        {
            const auto onBar = x < 795 && coloursMatch (pixel (image, x, 471), keyBar, 12);

            if (onBar && runStart < 0)
                runStart = x;

            if (! onBar && runStart >= 0)
            {
                // Runs shorter than 6 pixels are dropped. Example: a run from 100 with the first
                // off-bar pixel at 112 has length 12 and centre (100 + 112) / 2 = 106.
                if (x - runStart >= 6)
                    centres.push_back ((runStart + x) / 2);

                runStart = -1;
            }
        }

        return centres;
    }

    /** The host's lines of MIDI that came out of an instance ("[1] block ..."). */
    juce::StringArray midiLines (const juce::String& output)
    {
        juce::StringArray lines;

        for (const auto& line : juce::StringArray::fromLines (output))
            if (line.startsWithChar ('[') && line.contains ("] block "))
                lines.add (line);

        return lines;
    }

    /** The notes of the host's MIDI lines of one kind ("note-on" or "note-off"), in order. */
    std::vector<int> printedNotes (const juce::String& output, const juce::String& kind)
    {
        std::vector<int> notes;

        for (const auto& line : midiLines (output))
            if (line.contains (kind + " "))
                notes.push_back (line.fromFirstOccurrenceOf ("(", false, false).upToFirstOccurrenceOf (")", false, false).getIntValue());

        return notes;
    }

    std::vector<int> sorted (std::vector<int> notes)
    {
        std::sort (notes.begin(), notes.end());
        return notes;
    }

    juce::String joined (const std::vector<int>& numbers)
    {
        juce::StringArray texts;

        for (const auto n : numbers)
            texts.add (juce::String (n));

        return texts.joinIntoString (" ");
    }

    class Walk
    {
    public:
        explicit Walk (const Settings& s) : settings (s) {}

        Outcome run()
        {
            walk();
            // The host is killed whether or not close already ended it, so an early failure leaves
            // no host behind. Its output is read afterwards so hostOutput holds everything it
            // printed.
            host.kill();
            outcome.hostOutput = host.getOutput();
            return outcome;
        }

    private:
        void walk()
        {
            outcome.start = startOf (settings.dataFile);
            outcome.titles = stepTitles (outcome.start, settings.signOutAtEnd);

            // The screenshot directory is emptied at each run, so only this walk's pictures remain
            // in it.
            settings.screens.deleteRecursively();
            settings.screens.createDirectory();

            for (const auto step : plan (outcome.start, settings.signOutAtEnd))
            {
                // Each step is numbered before it runs, so a failure message and the screenshot
                // names carry that step's number.
                announce();

                // The first step that fails ends the walk without calling close; run still kills
                // the host.
                if (! take (step))
                    return;

                endStep();
            }

            close();
        }

        bool take (Step step)
        {
            switch (step)
            {
                case Step::openSignedOut: return openSignedOut();
                case Step::wrongPassword: return wrongPassword();
                case Step::signIn: return signIn();
                case Step::openSignedIn: return openSignedIn();
                case Step::startNewSession: return startNewSession();
                case Step::prompt: return typePrompt();
                case Step::generate: return generate();
                case Step::playChord: return playChord();
                case Step::settingsMenu: return openSettingsMenu();
                case Step::logout: return logout();
            }

            // Reached only for a value outside the listed steps; it reports a failure without
            // recording a message.
            return false;
        }

        /** The host with the editor in two windows. */
        bool openWindows()
        {
            // Two editor instances, with a lifetime of 240 seconds passed to the host, so the walk
            // must finish within it.
            juce::StringArray command { settings.hostProgram.getFullPathName(), "--editor", "--plugin",
                                        settings.plugin.getFullPathName(), "--instances", "2", "--seconds", "240" };

            if (! host.start (command, false, settings.pluginLog))
                return fail ("could not start " + settings.hostProgram.getFullPathName());
            // Waits up to 30 s for the host to report its second window.
            if (! host.waitForOutput ([] (const auto& out) { return out.contains ("Window 2 open"); }, 30000))
                return fail ("the host opened no editor windows:\n" + host.getOutput());
            for (const auto& line : juce::StringArray::fromLines (host.getOutput().trim()))
                say ("   host: " + line);

            // The windows are found by title; the ids kept in first and second are what every
            // later xdotool call targets.
            first = findWindow ("OrvaTolvo 1");
            second = findWindow ("OrvaTolvo 2");
            if (first.isEmpty() || second.isEmpty())
                return fail ("the windows \"OrvaTolvo 1\" and \"OrvaTolvo 2\" are not on the screen");
            return true;
        }

        /** The screen that a signed-in editor shows first: the main screen when the
            history holds banks, else the new-session screen. */
        bool bothShowFirstScreen()
        {
            // fail always returns false, so the right side of each || records the message and
            // still yields false.
            if (outcome.start.hasHistory)
                return bothShow (stepName ("main-screen"), showsMainScreen) || fail ("the main screen did not appear");

            return bothShow (stepName ("new-session"), showsNewSession)
                   || fail ("the new-session screen did not appear (is the stand-in service running?)");
        }

        bool openSignedOut()
        {
            if (! openWindows())
                return false;
            if (! bothShow (stepName ("login-form"), showsLoginForm))
                return fail ("the login form is not on the screen");
            return true;
        }

        // A wrong password: the failure text, and still the login form.
        bool wrongPassword()
        {
            // Selects the first field for the username, then the second field (the one signIn
            // later selects for the password), then clicks the send point. The first xdotool error
            // ends the chain.
            if (! (clickAt (first, 415, 348) && typeText (settings.username) && clickAt (first, 415, 428)
                   && typeText ("not-the-password") && clickAt (first, 230, 563)))
                return fail ("xdotool could not type into the login form");
            if (! shows (first, stepName ("failed-sign-in"), [] (const juce::Image& image) { return showsLoginForm (image) && showsLoginError (image); }))
                return fail ("the login form shows no failure text");
            return true;
        }

        // The demo account's password, sent with Return: an empty history leads to the
        // new-session screen, a kept one to the main screen, in both windows.
        bool signIn()
        {
            // ctrl+a selects the wrong password left by the previous step, so typing replaces it
            // rather than appending.
            if (! (clickAt (first, 415, 428) && pressKeys ("ctrl+a") && typeText (settings.password) && pressKeys ("Return")))
                return fail ("xdotool could not type into the login form");
            if (! bothShowFirstScreen())
                return false;
            // The data file is read again here because the sign-in has just written to it;
            // outcome.start still describes the file before the walk.
            const auto data = startOf (settings.dataFile);
            say ("   signed in as \"" + data.username + "\"; credits: " + juce::String (data.credits));
            return true;
        }

        // A kept token: the editor opens signed in, at the screen its history leads to.
        bool openSignedIn()
        {
            if (! openWindows() || ! bothShowFirstScreen())
                return false;
            say ("   signed in as \"" + outcome.start.username + "\" with the token kept in " + settings.dataFile.getFullPathName()
                 + "; credits: " + juce::String (outcome.start.credits) + "; banks in the history: "
                 + juce::String ((int) host::ChordBankFile::readHistory (settings.dataFile).size()));
            return true;
        }

        // The black button at the right of the lilac strip at the bottom of the main screen.
        bool startNewSession()
        {
            if (! clickAt (first, 780, 678))
                return fail ("xdotool could not click \"Start new session\"");
            if (! bothShow (stepName ("new-session"), showsNewSession))
                return fail ("the new-session screen did not appear");
            return true;
        }

        bool typePrompt()
        {
            if (! (clickAt (first, 400, 300) && pressKeys ("ctrl+a") && typeText (settings.prompt)))
                return fail ("xdotool could not type the prompt");
            say ("   prompt: \"" + settings.prompt + "\"");
            if (! screenshot (first, shot (stepName ("prompt"))).isValid())
                return fail ("no screenshot of the window");
            return true;
        }

        // Generate: one more bank in the history, fewer credits, and the main screen
        // with the new bank on the input keyboard.
        bool generate()
        {
            // The counts before clicking are the baseline for the checks that one bank was added
            // and the credits dropped.
            outcome.banksBefore = (int) host::ChordBankFile::readHistory (settings.dataFile).size();
            outcome.creditsBefore = startOf (settings.dataFile).credits;

            if (! clickAt (first, 695, 476))
                return fail ("xdotool could not click Generate");

            std::vector<host::HistoryBank> history;
            // Polls the data file every 100 ms, at most 300 times (about 30 s), and stops as soon
            // as the history grows past its earlier size.
            for (int i = 0; i < 300 && (int) history.size() <= outcome.banksBefore; ++i)
            {
                juce::Thread::sleep (100);
                history = host::ChordBankFile::readHistory (settings.dataFile);
            }
            outcome.banksAfter = (int) history.size();
            // Exactly one new bank with status code 0 is required. Two new banks, or none once the
            // polling stops, fail as well.
            if (outcome.banksAfter != outcome.banksBefore + 1 || history.back().statusCode != 0)
                return fail ("the data file does not hold one new bank after " + juce::String (outcome.banksBefore) + ": "
                             + settings.dataFile.getFullPathName()
                             + (outcome.start.signedIn ? " (a stand-in that no longer keeps the token refuses it: remove the data file to sign in afresh)"
                                                       : ""));

            const auto name = stepName ("main-screen");
            if (! waitForScreen (
                    first, shot (name), [&] (const juce::Image& image) {
                        // bars is filled by the check itself, so it holds the centres from the
                        // last image examined, the one that showed the main screen with its bars.
                        bars = chordBarCentres (image);
                        return showsMainScreen (image) && ! bars.empty();
                    },
                    30000))
                return fail ("the main screen with a bank on the Input keyboard did not appear");
            if (! bothShow (name, showsMainScreen))
                return fail ("the main screen is not in both windows");

            bank = history.back();
            keys = bank.mappedKeys();
            outcome.creditsAfter = startOf (settings.dataFile).credits;
            say ("   a new bank in the history (" + juce::String (outcome.banksAfter) + " now); credits: " + juce::String (outcome.creditsBefore)
                 + " before, " + juce::String (outcome.creditsAfter) + " after");
            if (outcome.creditsAfter >= outcome.creditsBefore)
                return fail ("the credits did not go down");
            if (keys.empty())
                return fail ("the new bank maps no key");
            // The keyboard's label is the C at or below the lowest mapped key: key 62 gives 62 -
            // 62 % 12 = 60.
            say ("   bank \"" + bank.name + "\": " + juce::String ((int) keys.size()) + " chords on keys " + juce::String (keys.front())
                 + " to " + juce::String (keys.back()) + " (the keyboard labels key " + juce::String (keys.front() - keys.front() % 12)
                 + " " + host::noteName (keys.front() - keys.front() % 12) + "); the other keys pass through as single notes");
            for (const auto key : keys)
                if (const auto* chord = bank.chordForKey (key))
                    say ("     key " + juce::String (key) + (juce::MidiMessage::isMidiNoteBlack (key) ? " (black)" : "") + "  \"" + chord->name + "\"  notes "
                         + joined (chord->notes));
            return true;
        }

        // A press on the first marked white key plays the chord of the bank's lowest
        // mapped white key; its release ends every note of it.
        bool playChord()
        {
            // Records which step pressed the key; numSteps already counts this step.
            outcome.keyStep = outcome.numSteps;
            const auto whiteKey = std::find_if (keys.begin(), keys.end(), [] (int key) { return ! juce::MidiMessage::isMidiNoteBlack (key); });
            if (whiteKey == keys.end())
                return fail ("the bank marks no white key");
            const auto* chord = bank.chordForKey (*whiteKey);
            outcome.chordNotes = chord->notes;
            say ("   key " + juce::String (*whiteKey) + ", chord \"" + chord->name + "\": notes " + joined (chord->notes));

            // The plug-in writes each chord note as a note-off, then the note-on, of that
            // note: the release's note-offs are the ones that come after it.
            const auto expected = outcome.chordNotes.size();
            // Only host output printed after this point is searched, so notes from earlier steps
            // are never counted for the press.
            const auto before = host.getOutput().length();
            if (! runProgram ({ "xdotool", "mousemove", "--sync", "--window", first, juce::String (bars.front()), "462" })
                || ! runProgram ({ "xdotool", "mousedown", "1" }))
                return fail ("xdotool could not press the key");
            // The wait runs up to 10 s and its result is not checked. A timeout shows up in the
            // comparisons below, which use whatever notes had been printed.
            host.waitForOutput ([&] (const juce::String& out) {
                outcome.noteOns = printedNotes (out.substring (before), "note-on");
                return outcome.noteOns.size() >= expected;
            },
                                10000);
            juce::Thread::sleep (300);
            screenshot (first, shot (stepName ("key-held")));
            // The offset after the press, so the note-offs written together with the press's
            // note-ons are not taken for the release.
            const auto released = host.getOutput().length();
            if (! runProgram ({ "xdotool", "mouseup", "1" }))
                return fail ("xdotool could not release the key");
            host.waitForOutput ([&] (const juce::String& out) {
                outcome.noteOffs = printedNotes (out.substring (released), "note-off");
                return outcome.noteOffs.size() >= expected;
            },
                                10000);
            screenshot (first, shot (stepName ("key-released")));
            // Both comparisons sort first, so the order in which the host printed the notes does
            // not matter, only which notes and how many.
            if (sorted (outcome.noteOns) != sorted (outcome.chordNotes))
                return fail ("the host received the note-ons " + joined (outcome.noteOns) + " instead of " + joined (outcome.chordNotes));
            if (sorted (outcome.noteOffs) != sorted (outcome.chordNotes))
                return fail ("the host received the note-offs " + joined (outcome.noteOffs) + " instead of " + joined (outcome.chordNotes));
            return true;
        }

        // The settings menu, found on a screenshot of the whole screen.
        bool openSettingsMenu()
        {
            // After the click the pause lets the menu appear before the whole screen (the root
            // window) is captured, since the menu is looked for on that screen shot rather than in
            // the window.
            if (! clickAt (first, 795, 34))
                return fail ("xdotool could not click the settings button");
            juce::Thread::sleep (700);
            const auto menuShot = screenshot ("root", shot (stepName ("settings-menu")));
            // Row 7 is the row this step and the logout step treat as Logout.
            const auto logoutItem = findMenuItem (menuShot, 7);
            if (! logoutItem.has_value())
                return fail ("no settings menu on the screen");
            if (! runProgram ({ "xdotool", "mousemove", "--sync", juce::String (logoutItem->x), juce::String (logoutItem->y) }))
                return fail ("xdotool could not move the pointer");
            juce::Thread::sleep (300);
            screenshot ("root", shot (stepName ("settings-menu-logout")));
            return true;
        }

        // Logout: every window returns to the login form.
        bool logout()
        {
            // Clicks wherever the pointer is; it relies on openSettingsMenu having left the
            // pointer on the Logout row.
            if (! runProgram ({ "xdotool", "click", "1" }))
                return fail ("xdotool could not click Logout");
            if (! bothShow (stepName ("signed-out"), showsLoginForm))
                return fail ("the login form did not come back");
            if (! waitForToken (false))
                return fail ("the data file still holds a token: " + settings.dataFile.getFullPathName());
            return true;
        }

        bool waitForToken (bool kept)
        {
            // Polls up to 20 times at 100 ms (about 2 s) until the data file's token state equals
            // kept, then checks once more.
            const auto holdsToken = [&] { return startOf (settings.dataFile).signedIn; };
            for (int i = 0; i < 20 && holdsToken() != kept; ++i)
                juce::Thread::sleep (100);
            return holdsToken() == kept;
        }

        // The window closed: the host ends, having sent no audio.
        void close()
        {
            auto exited = false;
            // Up to three tries: each activates the first window, sends alt+F4 and waits up to 10
            // s for the host to exit.
            for (int attempt = 0; attempt < 3 && ! exited; ++attempt)
            {
                runProgram ({ "xdotool", "windowactivate", "--sync", first });
                pressKeys ("alt+F4");
                exited = host.waitForExit (10000);
            }
            if (! exited)
            {
                fail ("the host did not end when its window was closed");
                return;
            }

            const auto output = host.getOutput();
            // The summary runs from the last "Processed " in the output to the end of that line,
            // and is empty when the host printed none.
            const auto summary = output.fromLastOccurrenceOf ("Processed ", true, false).upToFirstOccurrenceOf ("\n", false, false);
            if (settings.signOutAtEnd)
            {
                say ("== The window closed; the host ended. " + summary);
            }
            else
            {
                say ("== The windows closed while signed in; the host ended. " + summary);
                // Without a sign-out the token must still be in the data file after the host ends,
                // so the next run can open signed in.
                if (! waitForToken (true))
                {
                    fail ("the data file lost its token: " + settings.dataFile.getFullPathName());
                    return;
                }
                say ("   The token stays in " + settings.dataFile.getFullPathName() + " for the next run, which opens signed in with it.");
            }
            // Passing needs exit code 0 and "(silent)" in the output; these checks come after the
            // token check.
            if (host.getExitCode() != 0 || ! output.contains ("(silent)"))
            {
                fail ("the host ended with code " + juce::String (host.getExitCode()) + ": " + summary);
                return;
            }

            // The only place passed is set, so any failure or early return leaves the walk failed.
            outcome.passed = true;
        }

        void say (const juce::String& line)
        {
            // An empty print function makes say do nothing.
            if (settings.print)
                settings.print (line);
        }

        void announce()
        {
            ++outcome.numSteps;
            // stepShots lists only the current step's pictures; endStep prints them.
            stepShots.clear();
            say ("== Step " + juce::String (outcome.numSteps) + " of " + juce::String (outcome.titles.size()) + ": "
                 + outcome.titles[outcome.numSteps - 1]);
        }

        /** A screenshot's name: the step's number, then what it shows ("03-new-session"). */
        juce::String stepName (const juce::String& what) const
        {
            // Example: in step 3, "new-session" gives "03-new-session".
            return juce::String (outcome.numSteps).paddedLeft ('0', 2) + "-" + what;
        }

        /** The screenshots of the step, and the MIDI the host received since the previous step. */
        void endStep()
        {
            // Pauses so that MIDI from the step's last action is likely to be printed before the
            // output is read.
            juce::Thread::sleep (100); // the host prints what came out every few milliseconds

            for (int i = 0; i < stepShots.size(); ++i)
                say ((i == 0 ? "   screenshot: " : "               ") + stepShots[i]);

            const auto output = host.getOutput();
            const auto lines = midiLines (output.substring (midiPrintedUpTo));
            // The offset moves to the end of the current output, so each step lists only MIDI
            // printed since the previous step ended.
            midiPrintedUpTo = output.length();

            if (lines.isEmpty())
            {
                say ("   MIDI received by the host: none");
                return;
            }

            say ("   MIDI received by the host ([instance] block, channel, message):");

            for (const auto& line : lines)
                say ("     " + line);
        }

        bool fail (const juce::String& why)
        {
            // Only the first failure is kept; later ones, such as a second message from the same
            // step, do not replace it.
            if (outcome.failure.isEmpty())
                outcome.failure = "step " + juce::String (outcome.numSteps) + " failed: " + why;
            return false;
        }

        juce::File shot (const juce::String& name)
        {
            const auto file = settings.screens.getChildFile (name + ".png");

            // Returns the file path without writing it. Naming the same shot twice lists it once,
            // which bothShow depends on when it looks the path up again.
            if (! stepShots.contains (file.getFullPathName()))
                stepShots.add (file.getFullPathName());

            return file;
        }

        bool shows (const juce::String& window, const juce::String& name, const std::function<bool (const juce::Image&)>& check)
        {
            return waitForScreen (window, shot (name), check);
        }

        /** Both windows show the screen the check expects; the second one's picture is
            taken while it is on top, so it is whole. */
        bool bothShow (const juce::String& name, const std::function<bool (const juce::Image&)>& check)
        {
            // The second window is checked first while on top, and the first window is activated
            // last, so it is left on top for the clicks that follow. Both checks always run, so
            // both pictures are taken even when one fails.
            runProgram ({ "xdotool", "windowactivate", "--sync", second });
            const auto secondOk = shows (second, name + "-second", check);
            runProgram ({ "xdotool", "windowactivate", "--sync", first });
            const auto firstOk = shows (first, name, check);

            // The first window's picture comes first in the list.
            stepShots.move (stepShots.indexOf (shot (name).getFullPathName()), 0);
            return firstOk && secondOk;
        }

        const Settings& settings;
        Outcome outcome;
        WatchedProcess host;
        juce::String first, second;
        juce::StringArray stepShots;
        // An offset into the host output, advanced by endStep.
        int midiPrintedUpTo = 0;
        host::HistoryBank bank; ///< the bank that Generate brought
        std::vector<int> keys;  ///< its mapped keys
        std::vector<int> bars;  ///< the centres of its chord bars on the input keyboard
    };
} // namespace

// Builds a Walk on the caller's settings, which must outlive the call because Walk keeps only a
// reference to them.
Outcome run (const Settings& settings)
{
    return Walk (settings).run();
}
} // namespace tolvo::walkthrough
