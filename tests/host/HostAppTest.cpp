// Plug-in instances of one loaded plug-in file share one application object:
// the data file is read once, by the first instance. What another process
// saves later is only merged in behind the history this process already holds,
// so the indices that instances have selected keep naming the same banks.
#include "host/HostTestSupport.h"

#include <set>

namespace tolvo::host::test
{
TEST (HostApp, InstancesOfOneFileShareTheApplicationObject)
{
    const FixtureBank first { "First", { { "C", { 60, 64, 67 }, 60 } } };
    const FixtureBank other { "Other", { { "Am", { 57, 60, 64 }, 60 } } };
    writeHistoryFixture ({ first });

    PluginHost host;
    auto a = loadPlugin (host);
    ASSERT_NE (a, nullptr);
    TOLVO_ASSERT_FULL_STATE (*a);

    // Another process replaces the file's history after the first instance read it.
    writeHistoryFixture ({ other });

    auto b = loadPlugin (host);
    ASSERT_NE (b, nullptr);

    ProcessorState state;
    state.bankRef = historyBankRef (0);
    state.velocityLevel = 100;
    state.strumDelayMs = 0;
    b->setPluginState (state.toBytes());
    b->prepare (48000.0, 512);
    ASSERT_EQ (readState (*b).bankRef, historyBankRef (0));

    // Had the second instance read the file again, entry 0 would be "Other".
    std::set<int> played;
    for (const auto& on : noteOns (b->processBlocks ({ keyDown (0, 60) }, 2)))
        played.insert (on.note);

    EXPECT_EQ (played, (std::set<int> { 60, 64, 67 })) << "the second instance read the data file again";
}
} // namespace tolvo::host::test
