// Small helpers shared by the test suites: running the message loop (which is
// the test's main thread) until something has happened.
#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// TOLVO_SANITIZED: built with the address, thread or memory sanitizer, which
// replace the allocator and make code several times slower.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TOLVO_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TOLVO_SANITIZED 1
#endif

namespace tolvo::test
{
#if defined(TOLVO_SANITIZED)
constexpr bool sanitizedBuild = true;
#else
constexpr bool sanitizedBuild = false;
#endif

/** Runs the message loop until the predicate holds or the time runs out; returns the predicate's last value. */
bool runMessageLoopUntil (const std::function<bool()>& predicate, int timeoutMs = 5000);

/** Runs the message loop for the given time. */
void runMessageLoopFor (int milliseconds);

/** The per-user application-data folder of this test process (a private temporary folder). */
juce::File userDataFolder();
} // namespace tolvo::test
