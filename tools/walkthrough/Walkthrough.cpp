#include "tools/walkthrough/Walkthrough.h"

#include "tools/host/ChordBankFile.h"

#include <algorithm>
#include <optional>

namespace tolvo::walkthrough
{
using namespace tolvo::host::test;

juce::Colour pixel (const juce::Image& image, int x, int y)
{
    return image.isValid() && image.getBounds().contains (x, y) ? image.getPixelAt (x, y) : juce::Colour();
}

namespace
{
    const juce::Colour accent { 0xfff9cc04 };
    const juce::Colour lilac { 0xffa9c1ff };
    const juce::Colour keyBar { 0xff426bff };
} // namespace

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

const juce::StringArray& stepTitles()
{
    static const juce::StringArray titles {
        "The editor opens in two windows, signed out: both show the login form",
        "A wrong password: the login form shows its failure text",
        "The demo account's password, sent with Return: both windows show the new-session screen",
        "A prompt typed into the new-session screen",
        "Generate: both windows show the main screen, the new bank marked on the Input keyboard",
        "The first marked white key of the Input keyboard pressed, held and released: the host receives its chord",
        "The settings menu opened (top right), the pointer on Logout",
        "Logout: both windows return to the login form, and the data file keeps no token",
    };
    return titles;
}

namespace
{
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

    /** The label the editor's keyboard gives a C key ("C3" for 60). */
    juce::String keyboardOctaveOf (int note)
    {
        return "C" + juce::String (note / 12 - 2);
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

    class Walk
    {
    public:
        explicit Walk (const Settings& s) : settings (s) {}

        Outcome run()
        {
            walk();
            host.kill();
            outcome.hostOutput = host.getOutput();
            return outcome;
        }

    private:
        void walk()
        {
            if (settings.dataFile.exists())
            {
                outcome.failure = settings.dataFile.getFullPathName() + " exists: the walk-through starts from a new data file";
                return;
            }

            settings.screens.deleteRecursively();
            settings.screens.createDirectory();

            juce::StringArray command { settings.hostProgram.getFullPathName(), "--editor", "--plugin",
                                        settings.plugin.getFullPathName(), "--instances", "2", "--seconds", "240" };

            // 1. Signed out: the login form.
            step();
            if (! host.start (command, false, settings.pluginLog))
                return fail ("could not start " + settings.hostProgram.getFullPathName());
            if (! host.waitForOutput ([] (const auto& out) { return out.contains ("Window 2 open"); }, 30000))
                return fail ("the host opened no editor windows:\n" + host.getOutput());
            for (const auto& line : juce::StringArray::fromLines (host.getOutput().trim()))
                say ("   host: " + line);

            first = findWindow ("OrvaTolvo 1");
            second = findWindow ("OrvaTolvo 2");
            if (first.isEmpty() || second.isEmpty())
                return fail ("the windows \"OrvaTolvo 1\" and \"OrvaTolvo 2\" are not on the screen");
            if (! bothShow ("01-login-form", showsLoginForm))
                return fail ("the login form is not on the screen");
            endStep();

            // 2. A wrong password: the failure text, and still the login form.
            step();
            if (! (clickAt (first, 415, 348) && typeText (settings.username) && clickAt (first, 415, 428)
                   && typeText ("not-the-password") && clickAt (first, 230, 563)))
                return fail ("xdotool could not type into the login form");
            if (! shows (first, "02-failed-sign-in", [] (const juce::Image& image) { return showsLoginForm (image) && showsLoginError (image); }))
                return fail ("the login form shows no failure text");
            endStep();

            // 3. The demo account's password, sent with Return: an empty history leads
            //    to the new-session screen, in both windows.
            step();
            if (! (clickAt (first, 415, 428) && pressKeys ("ctrl+a") && typeText (settings.password) && pressKeys ("Return")))
                return fail ("xdotool could not type into the login form");
            if (! bothShow ("03-new-session", showsNewSession))
                return fail ("the new-session screen did not appear (is the stand-in service running?)");
            endStep();

            // 4. A prompt.
            step();
            if (! (clickAt (first, 400, 300) && typeText (settings.prompt)))
                return fail ("xdotool could not type the prompt");
            say ("   prompt: \"" + settings.prompt + "\"");
            if (! screenshot (first, shot ("04-prompt")).isValid())
                return fail ("no screenshot of the window");
            endStep();

            // 5. Generate: the main screen, with the new bank on the input keyboard.
            step();
            if (! clickAt (first, 695, 476))
                return fail ("xdotool could not click Generate");
            std::vector<int> bars;
            if (! waitForScreen (
                    first, shot ("05-main-screen"), [&] (const juce::Image& image) {
                        bars = chordBarCentres (image);
                        return showsMainScreen (image) && ! bars.empty();
                    },
                    30000))
                return fail ("the main screen with a bank on the Input keyboard did not appear");
            if (! bothShow ("05-main-screen", showsMainScreen))
                return fail ("the main screen is not in both windows");

            const auto history = host::ChordBankFile::readHistory (settings.dataFile);
            if (history.size() != 1 || history[0].statusCode != 0)
                return fail ("the data file does not hold the one new bank: " + settings.dataFile.getFullPathName());

            const auto& bank = history[0];
            const auto keys = bank.mappedKeys();
            say ("   bank \"" + bank.name + "\": " + juce::String ((int) keys.size()) + " chords on keys " + juce::String (keys.front())
                 + " to " + juce::String (keys.back()) + " (the keyboard labels key " + juce::String (keys.front() - keys.front() % 12)
                 + " " + keyboardOctaveOf (keys.front()) + "); the other keys pass through as single notes");
            for (const auto key : keys)
                if (const auto* chord = bank.chordForKey (key))
                    say ("     key " + juce::String (key) + (isBlackKey (key) ? " (black)" : "") + "  \"" + chord->name + "\"  notes "
                         + joined (chord->notes));
            endStep();

            // 6. A press on the first marked white key plays the chord of the bank's
            //    lowest mapped white key; its release ends every note of it.
            step();
            const auto whiteKey = std::find_if (keys.begin(), keys.end(), [] (int key) { return ! isBlackKey (key); });
            if (whiteKey == keys.end())
                return fail ("the bank marks no white key");
            const auto* chord = bank.chordForKey (*whiteKey);
            outcome.chordNotes = chord->notes;
            say ("   key " + juce::String (*whiteKey) + ", chord \"" + chord->name + "\": notes " + joined (chord->notes));

            // The plug-in writes each chord note as a note-off, then the note-on, of that
            // note: the release's note-offs are the ones that come after it.
            const auto expected = outcome.chordNotes.size();
            const auto before = host.getOutput().length();
            if (! runProgram ({ "xdotool", "mousemove", "--sync", "--window", first, juce::String (bars.front()), "462" })
                || ! runProgram ({ "xdotool", "mousedown", "1" }))
                return fail ("xdotool could not press the key");
            host.waitForOutput ([&] (const juce::String& out) {
                outcome.noteOns = printedNotes (out.substring (before), "note-on");
                return outcome.noteOns.size() >= expected;
            },
                                10000);
            juce::Thread::sleep (300);
            screenshot (first, shot ("06-key-held"));
            const auto released = host.getOutput().length();
            if (! runProgram ({ "xdotool", "mouseup", "1" }))
                return fail ("xdotool could not release the key");
            host.waitForOutput ([&] (const juce::String& out) {
                outcome.noteOffs = printedNotes (out.substring (released), "note-off");
                return outcome.noteOffs.size() >= expected;
            },
                                10000);
            screenshot (first, shot ("06-key-released"));
            if (sorted (outcome.noteOns) != sorted (outcome.chordNotes))
                return fail ("the host received the note-ons " + joined (outcome.noteOns) + " instead of " + joined (outcome.chordNotes));
            if (sorted (outcome.noteOffs) != sorted (outcome.chordNotes))
                return fail ("the host received the note-offs " + joined (outcome.noteOffs) + " instead of " + joined (outcome.chordNotes));
            endStep();

            // 7. The settings menu, found on a screenshot of the whole screen.
            step();
            if (! clickAt (first, 795, 34))
                return fail ("xdotool could not click the settings button");
            juce::Thread::sleep (700);
            const auto menuShot = screenshot ("root", shot ("07-settings-menu"));
            const auto logout = findMenuItem (menuShot, 7);
            if (! logout.has_value())
                return fail ("no settings menu on the screen");
            if (! runProgram ({ "xdotool", "mousemove", "--sync", juce::String (logout->x), juce::String (logout->y) }))
                return fail ("xdotool could not move the pointer");
            juce::Thread::sleep (300);
            screenshot ("root", shot ("07-settings-menu-logout"));
            endStep();

            // 8. Logout: every window returns to the login form.
            step();
            if (! runProgram ({ "xdotool", "click", "1" }))
                return fail ("xdotool could not click Logout");
            if (! bothShow ("08-signed-out", showsLoginForm))
                return fail ("the login form did not come back");
            const auto tokenGone = [&] {
                return juce::JSON::parse (settings.dataFile)["apiToken"].toString().isEmpty();
            };
            for (int i = 0; i < 20 && ! tokenGone(); ++i)
                juce::Thread::sleep (100);
            if (! tokenGone())
                return fail ("the data file still holds a token: " + settings.dataFile.getFullPathName());
            endStep();

            // The window closed: the host ends, having sent no audio.
            auto exited = false;
            for (int attempt = 0; attempt < 3 && ! exited; ++attempt)
            {
                runProgram ({ "xdotool", "windowactivate", "--sync", first });
                pressKeys ("alt+F4");
                exited = host.waitForExit (10000);
            }
            if (! exited)
                return fail ("the host did not end when its window was closed");

            const auto output = host.getOutput();
            const auto summary = output.fromLastOccurrenceOf ("Processed ", true, false).upToFirstOccurrenceOf ("\n", false, false);
            say ("== The window closed; the host ended. " + summary);
            if (host.getExitCode() != 0 || ! output.contains ("(silent)"))
                return fail ("the host ended with code " + juce::String (host.getExitCode()) + ": " + summary);

            outcome.passed = true;
        }

        void say (const juce::String& line)
        {
            if (settings.print)
                settings.print (line);
        }

        void step()
        {
            ++outcome.numSteps;
            stepShots.clear();
            say ("== Step " + juce::String (outcome.numSteps) + " of " + juce::String (stepTitles().size()) + ": "
                 + stepTitles()[outcome.numSteps - 1]);
        }

        /** The screenshots of the step, and the MIDI the host received since the previous step. */
        void endStep()
        {
            juce::Thread::sleep (100); // the host prints what came out every few milliseconds

            for (int i = 0; i < stepShots.size(); ++i)
                say ((i == 0 ? "   screenshot: " : "               ") + stepShots[i]);

            const auto output = host.getOutput();
            const auto lines = midiLines (output.substring (midiPrintedUpTo));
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

        void fail (const juce::String& why)
        {
            outcome.failure = "step " + juce::String (outcome.numSteps) + " failed: " + why;
        }

        juce::File shot (const juce::String& name)
        {
            const auto file = settings.screens.getChildFile (name + ".png");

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
        int midiPrintedUpTo = 0;
    };
} // namespace

Outcome run (const Settings& settings)
{
    return Walk (settings).run();
}
} // namespace tolvo::walkthrough
