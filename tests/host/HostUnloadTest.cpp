// The plug-in file unloaded while its service requests still wait on a slow
// service, as when a user closes the project while a request runs: the
// request threads must be over before the file's code and static objects go.
#include "host/HostTestSupport.h"

#include "TestUtils.h"

namespace tolvo::host::test
{
namespace
{
    /** The port of the service address compiled into the plug-in, from this build's cache. */
    int compiledServicePort()
    {
        juce::StringArray lines;
        juce::File (TOLVO_BINARY_DIR).getChildFile ("CMakeCache.txt").readLines (lines);

        for (const auto& line : lines)
            if (line.startsWith ("TOLVO_SERVICE_PORT:"))
                return line.fromFirstOccurrenceOf ("=", false, false).getIntValue();

        return 0;
    }

    bool acceptsConnections (int port)
    {
        juce::StreamingSocket socket;
        return socket.connect ("127.0.0.1", port, 200);
    }

    /** Starts tolvo-standin on the port, waiting while another test holds it; true once it listens. */
    bool startSlowService (juce::ChildProcess& service, int port, int delayMs, const juce::File& requestLog)
    {
        const juce::File binaries (TOLVO_BINARY_DIR);
        const auto standin = binaries.getChildFile ("tools/standin/tolvo-standin");
        const auto config = juce::File (TOLVO_SOURCE_DIR).getChildFile ("tools/standin/standin-config.json");
        const auto giveUp = juce::Time::getMillisecondCounter() + 90000;

        while (juce::Time::getMillisecondCounter() < giveUp)
        {
            if (! service.start (juce::StringArray { standin.getFullPathName(), "--config", config.getFullPathName(), "--port",
                                                     juce::String (port), "--delay-ms", juce::String (delayMs), "--request-log",
                                                     requestLog.getFullPathName() },
                                 0))
                return false;

            // Binding fails at once, so a process still running once the port answers is the listener.
            if (tolvo::test::runMessageLoopUntil ([&] { return ! service.isRunning() || acceptsConnections (port); }, 10000))
            {
                tolvo::test::runMessageLoopFor (300);

                if (service.isRunning())
                    return true;
            }

            service.kill();
            tolvo::test::runMessageLoopFor (1000);
        }

        return false;
    }
} // namespace

TEST (HostUnload, PluginFileUnloadedWhileRequestsWaitOnASlowService)
{
    const auto standin = juce::File (TOLVO_BINARY_DIR).getChildFile ("tools/standin/tolvo-standin");

    if (! standin.existsAsFile())
        GTEST_SKIP() << "tolvo-standin is not built";

    const auto port = compiledServicePort();
    ASSERT_GT (port, 0);

    const auto requestLog = tolvo::test::userDataFolder().getNonexistentChildFile ("requests", ".txt");
    juce::ChildProcess service;
    ASSERT_TRUE (startSlowService (service, port, 120000, requestLog)) << "the service port " << port << " stayed busy";

    // The service goes however the test ends, so that it never holds the port for long.
    struct StopOnExit
    {
        juce::ChildProcess& process;
        ~StopOnExit() { process.kill(); }
    } stopService { service };

    // Signed in: 3 s after an instance is made its start-up job sends telemetry and
    // asks for the packs, and both wait on the service.
    writeHistoryFixture ({ { "First", { { "C", { 60, 64, 67 }, 60 } } } }, "token-of-a-test");

    {
        PluginHost host;
        auto plugin = loadPlugin (host);
        ASSERT_NE (plugin, nullptr);
        plugin->prepare (48000.0, 256);

        const auto bothWaiting = [&requestLog]
        {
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
