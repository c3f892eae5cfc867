// What a program outside the test suites (a benchmark, a fuzz target) sets up
// to drive OrvatolvoAudioProcessor in-process: JUCE, a private per-user
// folder, a logger that keeps the processor's log lines off the console (they
// would only slow the run), and the application object loaded from there. The
// helpers of ProcessorTestUtils.h then fill its history and packs.
#pragma once

#include "tests/PrivateHome.h"
#include "tests/ProcessorTestUtils.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tolvo::test
{
class ProcessorFixture
{
public:
    /** homePrefix names the private per-user folder, e.g. "tolvo-bench-home". */
    explicit ProcessorFixture (const char* homePrefix)
    {
        home = usePrivateHome (homePrefix);
        juce::Logger::setCurrentLogger (&logger);
        TolvoApp::getInstance().ensureLoaded();
    }

    ~ProcessorFixture() { juce::Logger::setCurrentLogger (nullptr); }

    ProcessorFixture (const ProcessorFixture&) = delete;
    ProcessorFixture& operator= (const ProcessorFixture&) = delete;

private:
    struct SilentLogger final : public juce::Logger
    {
        void logMessage (const juce::String&) override {}
    };

    juce::ScopedJuceInitialiser_GUI juce;
    SilentLogger logger;
    juce::File home;
};
} // namespace tolvo::test
