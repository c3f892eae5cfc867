/*
 * Runs jobs handed over by other threads, one at a time, on a separate thread. One mutex and one
 * condition variable guard pendingJob, jobRunning and quitting. start waits until the previous job
 * has ended, then posts the new one; run takes it, runs it unlocked, clears jobRunning and wakes
 * waitForJob. The destructor sets quitting and waits for the thread to end.
 */
#include "tools/host/AudioThread.h"

namespace tolvo::host
{
AudioThread::AudioThread() : juce::Thread ("Host audio thread")
{
    // A real-time scheduling class needs rights that test machines rarely
    // grant; what matters here is that the audio work runs on its own thread.
    startThread (juce::Thread::Priority::highest);
}

AudioThread::~AudioThread()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        quitting = true;
    }

    wakeUp.notify_all();
    stopThread (-1);
}

void AudioThread::runAndWait (std::function<void()> job)
{
    start (std::move (job));
    waitForJob();
}

void AudioThread::start (std::function<void()> job)
{
    jassert (! isAudioThread());

    std::unique_lock<std::mutex> lock (mutex);
    // jobRunning stays true until run has finished the previous job, so a second start blocks
    // rather than replacing a job.
    wakeUp.wait (lock, [this] { return pendingJob == nullptr && ! jobRunning; });
    pendingJob = std::move (job);
    jobRunning = true;
    wakeUp.notify_all();
}

void AudioThread::waitForJob()
{
    jassert (! isAudioThread());

    std::unique_lock<std::mutex> lock (mutex);
    wakeUp.wait (lock, [this] { return ! jobRunning; });
}

bool AudioThread::isAudioThread() const noexcept
{
    return juce::Thread::getCurrentThreadId() == getThreadId();
}

void AudioThread::run()
{
    std::unique_lock<std::mutex> lock (mutex);

    for (;;)
    {
        wakeUp.wait (lock, [this] { return quitting || pendingJob != nullptr; });

        if (quitting)
            return;

        auto job = std::move (pendingJob);
        pendingJob = nullptr;

        // The lock is released while the job runs, so other threads can wait on the condition
        // without being held up for the job's length.
        lock.unlock();
        job();
        lock.lock();

        jobRunning = false;
        wakeUp.notify_all();
    }
}
} // namespace tolvo::host
