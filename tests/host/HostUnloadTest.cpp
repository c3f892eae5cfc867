// The plug-in file unloaded while its service requests still wait on a slow
// service, as when a user closes the project while a request runs: the
// request threads must be over before the file's code and static objects go.
#include "host/HostTestSupport.h"

#include "TestUtils.h"

namespace tolvo::host::test
{
TEST (HostUnload, PluginFileUnloadedWhileRequestsWaitOnASlowService)
{
    if (! standInProgram().existsAsFile())
        GTEST_SKIP() << "tolvo-standin is not built";

    // The plug-in calls the service address it was built with; the service, slowed
    // down and logging its requests, goes however the test ends.
    const auto requestLog = tolvo::test::userDataFolder().getNonexistentChildFile ("requests", ".txt");
    StandInOnBuiltPort service ({ "--delay-ms", "120000", "--request-log", requestLog.getFullPathName() });
    ASSERT_TRUE (service.isRunning()) << "the service port " << TOLVO_SERVICE_PORT << " stayed busy";

    // Signed in: 3 s after an instance is made its start-up job sends telemetry and
    // asks for the packs, and both wait on the service.
    writeHistoryFixture ({ { "First", { { "C", { 60, 64, 67 }, 60 } } } }, "token-of-a-test");

    {
        PluginHost host;
        auto plugin = loadPlugin (host);
        ASSERT_NE (plugin, nullptr);
        plugin->prepare (48000.0, 256);

        const auto bothWaiting = [&requestLog] {
            const auto log = requestLog.loadFileAsString();
            return log.contains ("POST /api/telemetry") && log.contains ("GET /api/packs");
        };

        ASSERT_TRUE (tolvo::test::runMessageLoopUntil (bothWaiting, 20000)) << requestLog.loadFileAsString();
        EXPECT_FALSE (plugin->processBlocks ({ keyDown (0, 60), keyUp (1, 60) }, 2).empty());
    }

    // The last instance is gone and the file unloaded while both requests still wait.
    const auto start = juce::Time::getMillisecondCounter();
    PluginHost::unloadAllModules();
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 8000u);

    // A request thread left behind would now run code of the unloaded file and crash.
    tolvo::test::runMessageLoopFor (2500);

    PluginHost host;
    auto plugin = loadPlugin (host);
    ASSERT_NE (plugin, nullptr);
    plugin->prepare (48000.0, 128);
    EXPECT_EQ (plugin->processBlocks ({ keyDown (0, 70) }, 1).size(), 1u);

    plugin.reset();
    PluginHost::unloadAllModules();
}
} // namespace tolvo::host::test
