/*
 * Pumps the JUCE message loop on the calling thread, either for a fixed time or until a condition
 * holds, and finds the per-user data folder, preferring XDG_CONFIG_HOME when it is set.
 */
#include "TestUtils.h"

#include <cstdlib>

namespace tolvo::test
{
bool runMessageLoopUntil (const std::function<bool()>& predicate, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! predicate())
    {
        // Once time is up, the predicate is checked one last time, so a condition met during the
        // final dispatch slice still counts.
        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return predicate();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

void runMessageLoopFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

juce::File userDataFolder()
{
    if (const char* xdg = std::getenv ("XDG_CONFIG_HOME"))
        return juce::File (juce::CharPointer_UTF8 (xdg));

    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}
} // namespace tolvo::test
