// Entry point of the test programs: gives every test process a message thread
// (the main thread) and a private per-user folder, so no test touches the real
// user's data file or logs.
#include "PrivateHome.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    const auto home = tolvo::test::usePrivateHome ("tolvo-test-home");
    if (! home.isDirectory())
        return 1;

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    if (std::getenv ("TOLVO_KEEP_TEST_HOME") == nullptr)
        home.deleteRecursively();

    return result;
}
