// The walk-through of the main job: tolvo-host opens the plug-in's editor in
// two top-level windows on an X display, and the walk drives them the way a
// user does, only through real X input (xdotool), looking at them only
// through screenshots (ImageMagick's import): a wrong password, the demo
// sign-in, a prompt and Generate, a chord key pressed and released on the
// editor's keyboard, and Logout from the settings menu. The second window
// follows every change of screen.
//
// tolvo-walkthrough runs it for a person; the editor's end-to-end test runs
// the same walk.
#pragma once

#include "tools/walkthrough/X11Session.h"

#include <functional>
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

struct Settings
{
    juce::File hostProgram; ///< tolvo-host
    juce::File plugin;      ///< the .vst3 bundle the host loads
    juce::File dataFile;    ///< the plug-in's data file; the walk starts without one
    juce::File screens;     ///< where the screenshots go (emptied first)
    juce::File pluginLog;   ///< where the host's standard error (the plug-in's log lines) goes; empty: inherited
    juce::String username;  ///< the demo account
    juce::String password;
    juce::String prompt { "warm jazz chords in D minor" };

    /** Receives every line of the walk's own report, in order. */
    std::function<void (const juce::String&)> print;
};

struct Outcome
{
    bool passed = false;
    juce::String failure;        ///< why the walk stopped, when it did not pass
    juce::String hostOutput;     ///< everything the host printed
    int numSteps = 0;            ///< the steps the walk announced
    std::vector<int> chordNotes; ///< the notes of the chord of the key that was pressed
    std::vector<int> noteOns;    ///< the notes the host received while the key was held
    std::vector<int> noteOffs;   ///< and when it was released
};

/** The steps of the walk, in order, as the walk announces them. */
const juce::StringArray& stepTitles();

/** Runs the whole walk; it stops at the first step whose screen or MIDI is not what it should be. */
Outcome run (const Settings& settings);
} // namespace tolvo::walkthrough
