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
    jassert (! isAudioThread());

    std::unique_lock<std::mutex> lock (mutex);
    pendingJob = std::move (job);
    jobDone = false;
    wakeUp.notify_all();
    wakeUp.wait (lock, [this] { return jobDone; });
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

        // The caller is blocked in runAndWait while the job runs, so releasing
        // the lock here only lets the destructor and the next job in.
        lock.unlock();
        job();
        lock.lock();

        jobDone = true;
        wakeUp.notify_all();
    }
}
} // namespace tolvo::host
