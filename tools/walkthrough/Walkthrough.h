// The walk-through of the main job: tolvo-host opens the plug-in's editor in
// two top-level windows on an X display, and the walk drives them the way a
// user does, only through real X input (xdotool), looking at them only
// through screenshots (ImageMagick's import). The second window follows every
// change of screen.
//
// The walk starts from what the plug-in's data file holds. Signed out (no file,
// or one without a token): the login form, a wrong password, the demo sign-in.
// Signed in with a kept token: the editor opens signed in. Either way it goes on
// to the new-session screen ("Start new session" from the main screen when the
// history holds banks), a prompt and Generate, and a chord key pressed and
// released on the editor's keyboard. Then either Logout from the settings menu,
// or the windows are closed while signed in, so that the token stays in the data
// file for the next walk.
//
// tolvo-walkthrough runs it for a person; the editor's end-to-end test runs
// the same walk.
#pragma once

#include "tools/walkthrough/X11Session.h"

#include <functional>
#include <optional>
#include <vector>

namespace tolvo::walkthrough
{
/** Which screen an editor window shows, told by a few pixels that only that
    screen paints in that colour (editor coordinates). */
bool showsLoginForm (const juce::Image& image);
bool showsNewSession (const juce::Image& image);
bool showsMainScreen (const juce::Image& image);

/** The pixel of a screenshot, or transparent black outside it. */
juce::Colour pixel (const juce::Image& image, int x, int y);

/** The centre of an item (1 for the first) of the editor's settings menu in a
    screenshot of the whole screen, or nothing when no menu shows: the menu is the
    panel-coloured box with a white outline; its ten rows (eight items, then after a
    separator the version and the language submenu) share its height. */
std::optional<juce::Point<int>> findMenuItem (const juce::Image& screen, int itemNumber);

struct Settings
{
    juce::File hostProgram; ///< tolvo-host
    juce::File plugin;      ///< the .vst3 bundle the host loads
    juce::File dataFile;    ///< the plug-in's data file; the walk adapts to what it holds
    juce::File screens;     ///< where the screenshots go (emptied first)
    juce::File pluginLog;   ///< where the host's standard error (the plug-in's log lines) goes; empty: inherited
    juce::String username;  ///< the demo account
    juce::String password;
    juce::String prompt { "warm jazz chords in D minor" };
    bool signOutAtEnd = false; ///< Logout from the settings menu at the end, else the windows close signed in

    /** Receives every line of the walk's own report, in order. */
    std::function<void (const juce::String&)> print;
};

/** What the data file holds when a walk starts. */
struct Start
{
    bool signedIn = false;   ///< it keeps a token
    bool hasHistory = false; ///< it keeps session history entries, so a sign-in leads to the main screen
    juce::String username;
    int credits = 0;
};

Start startOf (const juce::File& dataFile);

/** The steps of a walk from this start, in order, as the walk announces them. */
juce::StringArray stepTitles (const Start& start, bool signOutAtEnd);

struct Outcome
{
    bool passed = false;
    juce::String failure;     ///< why the walk stopped, when it did not pass
    juce::String hostOutput;  ///< everything the host printed
    Start start;              ///< what the data file held when the walk started
    juce::StringArray titles; ///< the steps of this walk
    int numSteps = 0;         ///< the steps the walk announced
    int keyStep = 0;          ///< the number of the step that pressed the chord key
    int banksBefore = 0;      ///< history entries before Generate, and after it
    int banksAfter = 0;
    int creditsBefore = 0; ///< the account's credits before Generate, and after it
    int creditsAfter = 0;
    std::vector<int> chordNotes; ///< the notes of the chord of the key that was pressed
    std::vector<int> noteOns;    ///< the notes the host received while the key was held
    std::vector<int> noteOffs;   ///< and when it was released
};

/** Runs the whole walk; it stops at the first step whose screen or MIDI is not what it should be. */
Outcome run (const Settings& settings);
} // namespace tolvo::walkthrough
