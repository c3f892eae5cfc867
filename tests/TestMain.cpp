// Entry point of the test programs: gives every test process a message thread
// (the main thread) and a private per-user folder, so no test touches the real
// user's data file or logs.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // mkdtemp picks and creates the folder in one step, so test processes started at
    // the same moment never share (and then delete) each other's folder.
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("tolvo-test-home-XXXXXX")
                       .getFullPathName()
                       .toStdString();
    if (::mkdtemp (pattern.data()) == nullptr)
        return 1;
    const juce::File home (pattern);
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
