/*
 * Loads the plug-in bundle, creates 1 to 8 instances that process audio on their own, opens one
 * editor window per instance and runs the message loop. While the loop runs, the MIDI each
 * instance produces is printed. The loop ends when a window is closed, the time limit passes,
 * SIGINT or SIGTERM arrives, or the requested reopen cycles are done. The session's timer polls
 * all of these every 10 ms. Afterwards the instances are stopped and the block count and output
 * peak are reported. The exit code is non-zero when setup failed or any instance's audio output
 * was not silent.
 */
#include "tools/host/EditorMode.h"

#include "tools/CommandLine.h"
#include "tools/host/ChordBankFile.h"
#include "tools/host/PluginHost.h"
#include "tools/host/PluginWindow.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <csignal>
#include <iostream>

namespace tolvo::host
{
using tools::fileOption;
using tools::option;
using tools::print;

namespace
{
    std::atomic<bool> stopSignalled { false };

    // The handler only stores to the atomic flag; the session's timer reads it on its next tick
    // and ends the loop.
    extern "C" void onStopSignal (int)
    {
        stopSignalled = true;
    }

    /** The instances with their windows; a timer prints what the instances
        produce and ends the message loop when a window is closed, the time
        limit is reached or the process is asked to stop. */
    class EditorSession final : private juce::Timer
    {
    public:
        // A deadline of 0 means no time limit. For example, 2.5 seconds gives a deadline 2500 ms
        // after now.
        EditorSession (std::vector<std::unique_ptr<HostedPlugin>>& pluginsToShow, double timeLimitSeconds, int reopenCount,
                       int reopenIntervalMs)
            : plugins (pluginsToShow),
              deadline (timeLimitSeconds > 0.0 ? juce::Time::getMillisecondCounterHiRes() + 1000.0 * timeLimitSeconds : 0.0),
              reopensLeft (reopenCount),
              reopenInterval (reopenIntervalMs)
        {
        }

        ~EditorSession() override
        {
            stopTimer();
            closeWindows();
        }

        bool openWindows()
        {
            for (size_t i = 0; i < plugins.size(); ++i)
            {
                const auto number = (int) i + 1;
                // Windows are staggered by 740 px across and 440 px down per instance, so the
                // second one opens at (760, 460).
                auto window = std::make_unique<PluginWindow> (plugins[i]->getInstance(),
                                                              "OrvaTolvo " + juce::String (number),
                                                              juce::Point<int> (20 + 740 * (int) i, 20 + 440 * (int) i));

                if (! window->hasEditor())
                {
                    std::cerr << "tolvo-host: the plug-in gave no editor" << std::endl;
                    // Windows already opened stay in the vector and are closed by closeWindows or
                    // the destructor.
                    return false;
                }

                window->onCloseButton = [this, number] {
                    print ("Window " + juce::String (number) + " closed");
                    finish();
                };

                windows.push_back (std::move (window));
            }

            // Resetting announced makes reopened windows get reported again. openedAt restarts the
            // reopen interval.
            announced = 0;
            openedAt = juce::Time::getMillisecondCounterHiRes();
            startTimer (10);
            return true;
        }

        void closeWindows()
        {
            // The editors go before their instances stop, as in a DAW.
            while (! windows.empty())
                windows.pop_back();
        }

    private:
        void timerCallback() override
        {
            announceWindows();
            printOutput();

            // A stop request or the deadline takes priority over a reopen due in the same tick.
            if (stopSignalled || (deadline > 0.0 && juce::Time::getMillisecondCounterHiRes() >= deadline))
                finish();
            else if (reopenInterval > 0 && juce::Time::getMillisecondCounterHiRes() - openedAt >= reopenInterval)
                reopen();
        }

        /** Closes every editor and opens it again, as a user does in a DAW, while the
            audio keeps running; the session ends after the last reopening. */
        void reopen()
        {
            if (finished)
                return;

            // With --reopen 2, two cycles close and reopen the editors; the next interval finishes
            // the session and prints "2 times".
            if (reopensLeft <= 0)
            {
                print ("Reopened the editors " + juce::String (reopensDone) + " times");
                finish();
                return;
            }

            --reopensLeft;
            ++reopensDone;
            closeWindows();

            if (! openWindows())
                finish();
        }

        void announceWindows()
        {
            for (size_t i = announced; i < windows.size(); ++i)
            {
                const auto id = windows[i]->getNativeWindowId();

                // Windows are announced in order. The first window that has no native id yet, or
                // is not on the desktop, stops the pass, and the next tick resumes from announced.
                if (id == 0 || ! windows[i]->isOnDesktop())
                    return;

                const auto bounds = windows[i]->getContentComponent()->getScreenBounds();
                print ("Window " + juce::String ((int) i + 1) + " open: X window 0x" + juce::String::toHexString ((juce::int64) id)
                       + ", editor " + juce::String (bounds.getWidth()) + " x " + juce::String (bounds.getHeight()));
                announced = i + 1;
            }
        }

        void printOutput()
        {
            for (size_t i = 0; i < plugins.size(); ++i)
                for (const auto& event : plugins[i]->takeLiveOutput())
                    print ("[" + juce::String ((int) i + 1) + "] block " + juce::String (event.block).paddedLeft (' ', 6) + "  "
                           + describeMidiMessage (event.message));
        }

        void finish()
        {
            // Several paths can call finish, so only the first call prints and stops the loop.
            if (finished)
                return;

            finished = true;
            // Prints events that arrived since the last timer tick before the loop stops.
            printOutput();
            // This makes runDispatchLoop in runEditorMode return.
            juce::MessageManager::getInstance()->stopDispatchLoop();
        }

        std::vector<std::unique_ptr<HostedPlugin>>& plugins;
        std::vector<std::unique_ptr<PluginWindow>> windows;
        const double deadline;
        size_t announced = 0;
        bool finished = false;
        int reopensLeft = 0;
        int reopensDone = 0;
        const int reopenInterval;
        double openedAt = 0.0;
    };
} // namespace

juce::String describeMidiMessage (const juce::MidiMessage& message)
{
    const auto channel = "ch " + juce::String (message.getChannel()) + "  ";
    const auto note = [&] { return noteName (message.getNoteNumber()) + " (" + juce::String (message.getNoteNumber()) + ")"; };

    // isNoteOn(true) also matches a note-on with velocity 0, and isNoteOff(false) excludes it, so
    // such a message prints as note-on with vel 0.
    if (message.isNoteOn (true))
        return channel + "note-on   " + note() + "  vel " + juce::String (message.getVelocity());

    if (message.isNoteOff (false))
        return channel + "note-off  " + note() + "  vel " + juce::String (message.getVelocity());

    if (message.isAllNotesOff())
        return channel + "controller 123 (all notes off)";

    if (message.isAllSoundOff())
        return channel + "controller 120 (all sound off)";

    return channel + message.getDescription();
}

int runEditorMode (const juce::StringArray& args)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto bundle = fileOption (args, "--plugin", home.getChildFile (".vst3/OrvaTolvo.vst3"));
    const auto sampleRate = option (args, "--sample-rate", "48000").getDoubleValue();
    const auto blockSize = option (args, "--block-size", "512").getIntValue();
    // The instance count is clamped to 1–8. With reopening on, the interval is at least 50 ms;
    // otherwise it is 0, which turns reopening off in timerCallback.
    const auto numInstances = juce::jlimit (1, 8, option (args, "--instances", "1").getIntValue());
    const auto timeLimit = option (args, "--seconds", "0").getDoubleValue();
    const auto reopenCount = juce::jmax (0, option (args, "--reopen", "0").getIntValue());
    const auto reopenMs = reopenCount > 0 ? juce::jmax (50, option (args, "--reopen-ms", "400").getIntValue()) : 0;

    if (sampleRate <= 0.0 || blockSize <= 0)
        return 2;

    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::cerr << "tolvo-host: --editor needs an X display (run it through scripts/with-display.sh)" << std::endl;
        return 1;
    }

    PluginHost host;

    if (const auto scanned = host.scan (bundle); scanned.failed())
    {
        std::cerr << "tolvo-host: " << scanned.getErrorMessage() << std::endl;
        return 1;
    }

    std::vector<std::unique_ptr<HostedPlugin>> plugins;

    for (int i = 0; i < numInstances; ++i)
    {
        juce::String error;
        auto plugin = host.createInstance (sampleRate, blockSize, error);

        if (plugin == nullptr)
        {
            std::cerr << "tolvo-host: " << error << std::endl;
            return 1;
        }

        plugin->prepare (sampleRate, blockSize);
        plugin->setLiveOutputEnabled (true);
        plugin->startProcessing (true);
        plugins.push_back (std::move (plugin));
    }

    print ("Loaded " + bundle.getFullPathName() + ": " + juce::String (numInstances) + " instance"
           + (numInstances > 1 ? "s" : "") + ", processing " + juce::String (blockSize) + "-sample blocks at "
           + juce::String (sampleRate, 0) + " Hz");

    // Clears any flag left over from an earlier run before the handlers are installed.
    stopSignalled = false;
    std::signal (SIGINT, onStopSignal);
    std::signal (SIGTERM, onStopSignal);

    int result = 0;
    {
        // The session's scope ends before processing stops below, so the editors are closed while
        // their instances are still running.
        EditorSession session (plugins, timeLimit, reopenCount, reopenMs);

        if (session.openWindows())
        {
            print ("Editor open; the MIDI that comes out is printed below. Close the window (or Ctrl-C) to end.");
            juce::MessageManager::getInstance()->runDispatchLoop();
        }
        else
        {
            result = 1;
        }
    }

    // Restores the default signal actions once the loop is over.
    std::signal (SIGINT, SIG_DFL);
    std::signal (SIGTERM, SIG_DFL);

    int blocks = 0;
    float peak = 0.0f;

    for (auto& plugin : plugins)
    {
        plugin->stopProcessing();
        blocks += plugin->getNumBlocksProcessed();
        peak = juce::jmax (peak, plugin->getPeakOutputLevel());
    }

    plugins.clear();
    print ("Processed " + juce::String (blocks) + " blocks; audio output peak " + juce::String (peak)
           + (peak == 0.0f ? " (silent)" : " (NOT silent)"));
    // A window failure returns 1. Otherwise the result is 0 only if every peak was exactly 0.0, so
    // a peak of 0.001 returns 1.
    return result != 0 ? result : (peak == 0.0f ? 0 : 1);
}
} // namespace tolvo::host
