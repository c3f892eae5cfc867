// Entry point of the test programs: gives every test process a message thread
// (the main thread) and a private per-user folder, so no test touches the real
// user's data file or logs.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getNonexistentChildFile ("tolvo-test-home", "", false);
    home.createDirectory();
    const auto config = home.getChildFile (".config");
    config.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    if (std::getenv ("TOLVO_KEEP_TEST_HOME") == nullptr)
        home.deleteRecursively();

    return result;
}
