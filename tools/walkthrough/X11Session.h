// What the walk-through and the end-to-end tests need of a real X display and of real programs:
// tolvo-host and the stand-in service as child processes, windows found with
// xdotool, driven only by real X input (xdotool moves, clicks and types) and
// photographed with ImageMagick's import.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <thread>

namespace tolvo::host::test
{
/** A program run as a child process whose standard output is collected as it
    comes, on a thread of its own, so it can be watched while it runs (JUCE's
    ChildProcess reads its pipe in whole buffers). */
class WatchedProcess final
{
public:
    WatchedProcess() = default;
    ~WatchedProcess();

    /** Starts the program; with withStandardError its error output is collected too,
        else it goes to standardErrorFile when one is given (appended). */
    bool start (const juce::StringArray& arguments, bool withStandardError = false, const juce::File& standardErrorFile = {});

    /** All output so far. */
    juce::String getOutput() const;

    /** Waits until the output so far satisfies the predicate; returns its last value. */
    bool waitForOutput (const std::function<bool (const juce::String&)>& predicate, int timeoutMs);

    /** Waits for the process to end by itself; returns false on timeout. */
    bool waitForExit (int timeoutMs);

    bool isRunning();
    int getExitCode() const noexcept { return exitCode; }

    /** Asks the process to end (SIGTERM), then forces it after a while. */
    void kill();

private:
    bool reap (bool wait);

    int pid = -1;
    int outputFd = -1;
    int exitCode = -1;
    std::thread reader;
    juce::CriticalSection lock;
    juce::String output;
};

/** Runs a program to its end and returns its standard output, or nothing when it fails. */
std::optional<juce::String> runProgram (const juce::StringArray& arguments, int timeoutMs = 20000);

/** Whether xdotool and import are installed and an X display is set. */
bool haveXTools();

/** The X window id of the visible window with exactly this title, waiting for it to appear. */
juce::String findWindow (const juce::String& title, int timeoutMs = 20000);

/** Real X input, given in coordinates inside the window. */
bool clickAt (const juce::String& windowId, int x, int y);
bool typeText (const juce::String& text);
bool pressKeys (const juce::String& keys);

/** Screenshot of a window (or "root") written as PNG; returns the image as loaded back. */
juce::Image screenshot (const juce::String& windowId, const juce::File& file);

/** Whether two colours match within a small tolerance per channel (the screenshot is 24-bit). */
bool coloursMatch (juce::Colour a, juce::Colour b, int tolerance = 6);

/** Takes screenshots until the check passes or the time runs out; the last one stays in the file. */
bool waitForScreen (const juce::String& windowId, const juce::File& file, const std::function<bool (const juce::Image&)>& check,
                    int timeoutMs = 15000);
} // namespace tolvo::host::test
