// Small helpers shared by the test suites: running the message loop (which is
// the test's main thread) until something has happened.
#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace tolvo::test
{
/** Runs the message loop until the predicate holds or the time runs out; returns the predicate's last value. */
bool runMessageLoopUntil (const std::function<bool()>& predicate, int timeoutMs = 5000);

/** Runs the message loop for the given time. */
void runMessageLoopFor (int milliseconds);

/** The per-user application-data folder of this test process (a private temporary folder). */
juce::File userDataFolder();
} // namespace tolvo::test
