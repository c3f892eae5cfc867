// Plug-in instances of one loaded plug-in file share one application object:
// the data file is read once, by the first instance.
#include "host/HostTestSupport.h"

namespace tolvo::host::test
{
TEST (HostApp, InstancesOfOneFileShareTheApplicationObject)
{
    const FixtureBank first { "First", { { "C", { 60, 64, 67 }, 60 } } };
    const FixtureBank second { "Second", { { "Am", { 57, 60, 64 }, 60 } } };
    writeHistoryFixture ({ first });

    PluginHost host;
    auto a = loadPlugin (host);
    ASSERT_NE (a, nullptr);
    TOLVO_ASSERT_FULL_STATE (*a);

    // A second entry appears in the file after the first instance read it.
    writeHistoryFixture ({ first, second });

    auto b = loadPlugin (host);
    ASSERT_NE (b, nullptr);

    ProcessorState state;
    state.bankRef = historyBankRef (1);
    b->setPluginState (state.toBytes());
    EXPECT_EQ (readState (*b).bankRef, 0u) << "the second instance read the data file again";

    state.bankRef = historyBankRef (0);
    b->setPluginState (state.toBytes());
    EXPECT_EQ (readState (*b).bankRef, historyBankRef (0));
}
} // namespace tolvo::host::test
