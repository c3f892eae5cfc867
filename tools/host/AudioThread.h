// A dedicated thread that stands in for a DAW's audio thread: the harness
// hands it the block processing of a plug-in instance and waits for it, so
// processBlock never runs on the message thread.
#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <functional>
#include <mutex>

namespace tolvo::host
{
class AudioThread final : private juce::Thread
{
public:
    AudioThread();
    ~AudioThread() override;

    /** Runs the job on the audio thread and returns when it has finished. */
    void runAndWait (std::function<void()> job);

    /** Starts the job on the audio thread and returns at once; waitForJob waits for its end.
        Only one job runs at a time. */
    void start (std::function<void()> job);
    void waitForJob();

    /** True when called from this audio thread. */
    bool isAudioThread() const noexcept;

private:
    void run() override;

    std::mutex mutex;
    std::condition_variable wakeUp;
    std::function<void()> pendingJob;
    bool jobRunning = false;
    bool quitting = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioThread)
};
} // namespace tolvo::host
