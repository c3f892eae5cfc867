/*
 * Runs programs as child processes and drives a real X display through them. WatchedProcess forks
 * a program whose output goes into a pipe; a reader thread appends what arrives to a locked
 * string, so callers can poll getOutput or waitForOutput while the program runs. reap collects the
 * exit status, joins the thread and closes the pipe, and kill goes from SIGTERM to SIGKILL.
 * runProgram runs short commands under the timeout program; the xdotool and import helpers go
 * through it, and waitForScreen repeats screenshots until a check on the pixels passes.
 */
#include "tools/walkthrough/X11Session.h"

#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tolvo::host::test
{
WatchedProcess::~WatchedProcess()
{
    kill();
}

// Every string the child needs (argv and the error path) is built before fork, so that after the
// fork the child calls only dup2, open, close, execvp and _exit.
bool WatchedProcess::start (const juce::StringArray& arguments, bool withStandardError, const juce::File& standardErrorFile)
{
    const auto errorPath = standardErrorFile.getFullPathName().toStdString();

    int fds[2];

    // An empty argument list or a failed pipe returns false before any process exists.
    if (arguments.isEmpty() || ::pipe (fds) != 0)
        return false;

    std::vector<std::string> argStrings;

    for (const auto& argument : arguments)
        argStrings.push_back (argument.toStdString());

    std::vector<char*> argv;

    for (auto& argument : argStrings)
        argv.push_back (argument.data());

    argv.push_back (nullptr);

    pid = ::fork();

    // In the child, standard output, and standard error when asked, go to the pipe's write end. If
    // execvp cannot start the program, the child ends with 127, which reap later reports as the
    // exit code.
    if (pid == 0)
    {
        ::dup2 (fds[1], STDOUT_FILENO);

        if (withStandardError)
        {
            ::dup2 (fds[1], STDERR_FILENO);
        }
        else if (! errorPath.empty())
        {
            // Opened for appending and created with owner-only permissions; if it cannot be
            // opened, standard error stays inherited from this process.
            if (const auto errorFd = ::open (errorPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600); errorFd >= 0)
            {
                ::dup2 (errorFd, STDERR_FILENO);
                ::close (errorFd);
            }
        }

        ::close (fds[0]);
        ::close (fds[1]);
        ::execvp (argv[0], argv.data());
        ::_exit (127);
    }

    ::close (fds[1]);

    // The parent's write end was closed just above so that read sees end of file once the child
    // side closes it. On a failed fork the read end is closed too, and pid stays negative.
    if (pid < 0)
    {
        ::close (fds[0]);
        return false;
    }

    outputFd = fds[0];
    // The reader thread ends when read returns 0 (end of file) or an error. Each chunk is appended
    // under the same lock that getOutput takes.
    reader = std::thread ([this] {
        char buffer[4096];

        for (;;)
        {
            const auto numRead = ::read (outputFd, buffer, sizeof (buffer));

            if (numRead <= 0)
                break;

            const juce::ScopedLock sl (lock);
            output += juce::String::fromUTF8 (buffer, (int) numRead);
        }
    });

    return true;
}

juce::String WatchedProcess::getOutput() const
{
    const juce::ScopedLock sl (lock);
    return output;
}

// Checks the predicate every 20 ms. After the deadline it checks once more, so output that arrived
// during the last sleep still counts; a 100 ms limit gives about six checks.
bool WatchedProcess::waitForOutput (const std::function<bool (const juce::String&)>& predicate, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    for (;;)
    {
        if (predicate (getOutput()))
            return true;

        if (juce::Time::getMillisecondCounter() > end)
            return predicate (getOutput());

        juce::Thread::sleep (20);
    }
}

// With wait false, WNOHANG makes this return false at once while the child runs. A normal exit
// keeps its status; death by a signal gives 128 plus the signal number, so SIGTERM (15) gives 143.
// Setting pid to -1 makes later calls, and kill, return at once.
bool WatchedProcess::reap (bool wait)
{
    if (pid <= 0)
        return true;

    int status = 0;
    const auto result = ::waitpid (pid, &status, wait ? 0 : WNOHANG);

    if (result != pid)
        return false;

    exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    pid = -1;

    if (reader.joinable())
        reader.join();

    ::close (outputFd);
    outputFd = -1;
    return true;
}

// Polls the non-blocking reap every 20 ms, so a child that has ended is also reaped here.
bool WatchedProcess::waitForExit (int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! reap (false))
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::Thread::sleep (20);
    }

    return true;
}

// Reaps as a side effect: once the child has ended, this call records the exit code and closes the
// pipe.
bool WatchedProcess::isRunning()
{
    return ! reap (false);
}

// Gives the program 5 seconds to end after SIGTERM; only then does it send SIGKILL and wait
// without a limit.
void WatchedProcess::kill()
{
    if (pid <= 0)
        return;

    ::kill (pid, SIGTERM);

    if (! waitForExit (5000))
    {
        ::kill (pid, SIGKILL);
        reap (true);
    }
}

std::optional<juce::String> runProgram (const juce::StringArray& arguments, int timeoutMs)
{
    // readAllProcessOutput waits for the program to end, so the time limit is
    // put on the program itself: a stuck "import" holds the X server grabbed
    // and would stall every other client of the display.
    juce::StringArray command { "timeout", "-k", "2", juce::String (juce::jmax (1, timeoutMs / 1000)) };
    // The limit is given to timeout in whole seconds, at least 1: 20000 ms gives "timeout -k 2
    // 20", and 500 ms gives 1. The -k 2 sends a kill two seconds after the first signal if the
    // program is still running.
    command.addArray (arguments);

    juce::ChildProcess child;

    if (! child.start (command, juce::ChildProcess::wantStdOut))
        return std::nullopt;

    const auto text = child.readAllProcessOutput();

    // A program that could not start, ran too long or exited with a non-zero status (timeout exits
    // non-zero when it stops one) all give nothing.
    if (! child.waitForProcessToFinish (timeoutMs) || child.getExitCode() != 0)
        return std::nullopt;

    return text;
}

// Looks only at the fixed /usr/bin paths, not at PATH, and at whether DISPLAY is set at all.
bool haveXTools()
{
    return std::getenv ("DISPLAY") != nullptr && juce::File ("/usr/bin/xdotool").existsAsFile()
           && juce::File ("/usr/bin/import").existsAsFile();
}

// The title is anchored with ^ and $ so that only an exact match is found, and the first id is
// returned. The do-while searches at least once even with a zero limit, then every 100 ms; on
// timeout it returns an empty string.
juce::String findWindow (const juce::String& title, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    do
    {
        if (const auto found = runProgram ({ "xdotool", "search", "--onlyvisible", "--name", "^" + title + "$" }))
        {
            const auto ids = juce::StringArray::fromLines (found->trim());

            if (! ids.isEmpty() && ids[0].isNotEmpty())
                return ids[0].trim();
        }

        juce::Thread::sleep (100);
    } while (juce::Time::getMillisecondCounter() < end);

    return {};
}

bool clickAt (const juce::String& windowId, int x, int y)
{
    // --sync waits until the pointer has arrived before the left click. The sleep runs only after
    // both commands succeed, and it never changes the result.
    return runProgram ({ "xdotool", "mousemove", "--sync", "--window", windowId, juce::String (x), juce::String (y) }).has_value()
           && runProgram ({ "xdotool", "click", "1" }).has_value()
           && (juce::Thread::sleep (150), true); // a person's pause before typing into what was clicked
}

bool typeText (const juce::String& text)
{
    // Forty milliseconds between keystrokes.
    return runProgram ({ "xdotool", "type", "--delay", "40", text }).has_value();
}

bool pressKeys (const juce::String& keys)
{
    return runProgram ({ "xdotool", "key", "--delay", "40", keys }).has_value();
}

// The old file is deleted first, so that a failed import cannot leave an earlier picture to be
// loaded; on failure the image is invalid.
juce::Image screenshot (const juce::String& windowId, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    if (! runProgram ({ "import", "-window", windowId, file.getFullPathName() }).has_value())
        return {};

    return juce::ImageFileFormat::loadFrom (file);
}

bool coloursMatch (juce::Colour a, juce::Colour b, int tolerance)
{
    // Alpha is ignored. With the default tolerance of 6, a red of 100 matches 94 to 106, and 107
    // does not.
    return std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
           && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance;
}

// An invalid screenshot counts as a failed check. Each try costs the capture time plus 150 ms, and
// the screenshot of the last try stays in the file.
bool waitForScreen (const juce::String& windowId, const juce::File& file, const std::function<bool (const juce::Image&)>& check,
                    int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    for (;;)
    {
        const auto image = screenshot (windowId, file);

        if (image.isValid() && check (image))
            return true;

        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::Thread::sleep (150);
    }
}
} // namespace tolvo::host::test
