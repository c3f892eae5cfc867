// Instances coming and going the way DAWs make them: several at once, one
// destroyed straight after creation, the plug-in file unloaded and loaded again.
#include "host/HostTestSupport.h"

#include "TestUtils.h"

namespace tolvo::host::test
{
// Signed in, so a start-up job that fires sends telemetry and refreshes the
// packs (against the built-in service address, whether or not anything answers).
const std::vector<FixtureBank> signedInHistory { { "First", { { "C", { 60, 64, 67 }, 60 } } } };

TEST (HostLifecycle, InstanceGoneBeforeItsStartUpJobAndModuleUnloadedDoNotCrash)
{
    writeHistoryFixture (signedInHistory, "token-of-a-test");

    {
        PluginHost host;
        auto plugin = loadPlugin (host);
        ASSERT_NE (plugin, nullptr);
        plugin.reset();
    }

    PluginHost::unloadAllModules();

    // Past the moment the destroyed instance's start-up job was due.
    tolvo::test::runMessageLoopFor (3500);

    PluginHost host;
    auto plugin = loadPlugin (host);
    ASSERT_NE (plugin, nullptr);
    plugin->prepare (48000.0, 128);
    EXPECT_EQ (plugin->processBlocks ({ keyDown (0, 60) }, 1).size(), 1u);
}

TEST (HostLifecycle, StartUpJobOfAGoneInstanceRunsWhileTheModuleStaysLoaded)
{
    writeHistoryFixture (signedInHistory, "token-of-a-test");

    PluginHost host;
    {
        auto plugin = loadPlugin (host);
        ASSERT_NE (plugin, nullptr);
    }

    tolvo::test::runMessageLoopFor (3500);

    auto plugin = loadPlugin (host);
    ASSERT_NE (plugin, nullptr);
    plugin->prepare (48000.0, 128);
    EXPECT_EQ (plugin->processBlocks ({ keyDown (0, 70) }, 1).size(), 1u);
}

TEST (HostLifecycle, SeveralInstancesProcessSideBySide)
{
    PluginHost host;
    std::vector<std::unique_ptr<HostedPlugin>> plugins;

    for (int i = 0; i < 3; ++i)
    {
        plugins.push_back (loadPlugin (host, 48000.0, 256));
        ASSERT_NE (plugins.back(), nullptr);
        plugins.back()->prepare (48000.0, 256);
    }

    for (int i = 0; i < 3; ++i)
    {
        const auto output = plugins[(size_t) i]->processBlocks ({ keyDown (0, 60 + i), keyUp (1, 60 + i) }, 2);
        EXPECT_EQ (describe (output), describe ({ keyDown (0, 60 + i), keyUp (1, 60 + i) }));
    }

    // Destroyed in creation order, not in reverse.
    plugins.front().reset();
    EXPECT_EQ (plugins.back()->processBlocks ({ keyDown (0, 70) }, 1).size(), 1u);
    plugins.clear();
}
} // namespace tolvo::host::test
