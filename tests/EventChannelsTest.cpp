// The two event channels: TolvoBroadcaster (tokens, order, copies, re-entrancy,
// deliveries on the message thread, deliveries to destroyed channels) and
// TolvoChangeEvent with its listener handles.
#include "core/ChordModel.h"
#include "core/TolvoBroadcaster.h"
#include "core/TolvoChangeEvent.h"
#include "TestUtils.h"

#include <gtest/gtest.h>

#include <thread>

using tolvo::test::runMessageLoopFor;
using tolvo::test::runMessageLoopUntil;

//==============================================================================
TEST (TolvoBroadcaster, CallsSubscriptionsInOrderEachWithItsOwnCopy)
{
    // Each send carries a text and a number, and every subscription receives both as by-value
    // parameters.
    TolvoBroadcaster<juce::String, int> channel;
    juce::StringArray calls;

    // The first callback overwrites its own text parameter after recording it. The second still
    // records "hello", so each subscription gets its own copy of the arguments, not one shared
    // object.
    auto first = channel.addListener ([&] (juce::String text, int n) {
        calls.add ("first " + text + " " + juce::String (n));
        text = "changed";
    });
    auto second = channel.addListener ([&] (juce::String text, int n) { calls.add ("second " + text + " " + juce::String (n)); });

    channel.send ("hello", 3);

    // The expected order is the order of the addListener calls: the first subscription is called
    // first.
    EXPECT_EQ (calls, juce::StringArray ({ "first hello 3", "second hello 3" }));
}

TEST (TolvoBroadcaster, DroppedTokenEndsTheSubscriptionAndItsEntry)
{
    TolvoBroadcaster<bool> channel;
    int firstCalls = 0, secondCalls = 0;

    // Each token is a shared pointer, as the shared_ptr<int> fields below show. A subscription
    // lasts as long as some copy of its token is held.
    auto first = channel.addListener ([&] (bool) { ++firstCalls; });
    auto second = channel.addListener ([&] (bool) { ++secondCalls; });
    EXPECT_EQ (channel.getNumListeners(), 2u);

    // Resetting the only owner ends the subscription. The send then skips it, and getNumListeners
    // falls from 2 to 1, so the entry is removed as well as silenced.
    first.reset();
    channel.send (true);

    EXPECT_EQ (firstCalls, 0);
    EXPECT_EQ (secondCalls, 1);
    EXPECT_EQ (channel.getNumListeners(), 1u);

    // A copy of the token keeps the subscription.
    auto copy = second;
    // After the copy there are two owners, so dropping one keeps the callback reachable and
    // secondCalls goes from 1 to 2.
    second.reset();
    channel.send (false);
    EXPECT_EQ (secondCalls, 2);
}

TEST (TolvoBroadcaster, CallbackMaySubscribeDuringSendAndIsReachedInTheSameWalk)
{
    TolvoBroadcaster<int> channel;
    std::vector<int> seen;
    std::shared_ptr<int> lateToken;

    // lateToken starts null, so the callback subscribes a second listener only on its first call.
    // The expected {1, 10} shows that the walk inside send reaches a listener added during that
    // walk: it is called with 1 and pushes 10.
    auto token = channel.addListener ([&] (int v) {
        seen.push_back (v);

        if (lateToken == nullptr)
            lateToken = channel.addListener ([&] (int w) { seen.push_back (w * 10); });
    });

    channel.send (1);
    EXPECT_EQ (seen, (std::vector<int> { 1, 10 }));
}

TEST (TolvoBroadcaster, SendAsyncDeliversLaterInPostingOrderAfterADirectSend)
{
    TolvoBroadcaster<int> channel;
    std::vector<int> seen;
    auto token = channel.addListener ([&] (int v) { seen.push_back (v); });

    // The two posts are queued and the direct send runs at once, so only 3 is seen before the loop
    // runs. Pumping the loop then yields {3, 1, 2}: posted values arrive later, in posting order.
    channel.sendAsync (1);
    channel.sendAsync (2);
    channel.send (3);
    EXPECT_EQ (seen, (std::vector<int> { 3 }));

    // The ASSERT ends the test if the two posted values never arrive while the message loop is
    // pumped.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return seen.size() == 3; }));
    EXPECT_EQ (seen, (std::vector<int> { 3, 1, 2 }));
}

TEST (TolvoBroadcaster, SendAsyncFromAnotherThreadRunsOnTheMessageThreadAndKeepsTheBankAlive)
{
    TolvoBroadcaster<std::shared_ptr<tolvo::ChordBank>, uint64_t> channel;
    std::vector<uint64_t> refs;
    // It starts true and is ANDed on every call, so one call off the message thread leaves it
    // false for good.
    bool onMessageThread = true;
    std::shared_ptr<tolvo::ChordBank> received;

    auto token = channel.addListener ([&] (std::shared_ptr<tolvo::ChordBank> bank, uint64_t ref) {
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        received = bank;
        refs.push_back (ref);
    });

    std::weak_ptr<tolvo::ChordBank> watch;

    // The posting thread owns the only local pointer to the bank and posts 50 deliveries, each
    // with a copy of the pointer and its index.
    std::thread poster ([&] {
        auto bank = std::make_shared<tolvo::ChordBank> ("Posted", "s");
        watch = bank;

        for (uint64_t i = 0; i < 50; ++i)
            channel.sendAsync (bank, i);
    });
    // After the join, the thread's own reference is gone. A live weak pointer below therefore
    // shows that the queued deliveries hold copies of the bank.
    poster.join();

    // Only the pending deliveries hold the bank now.
    EXPECT_FALSE (watch.expired());

    ASSERT_TRUE (runMessageLoopUntil ([&] { return refs.size() == 50; }));
    EXPECT_TRUE (onMessageThread);
    ASSERT_NE (received, nullptr);
    EXPECT_EQ (received->name, "Posted");

    // The indexes must come back as 0 to 49 in order, so deliveries posted from one thread keep
    // their order.
    for (uint64_t i = 0; i < 50; ++i)
        EXPECT_EQ (refs[(size_t) i], i);
}

TEST (TolvoBroadcaster, DeliveriesPendingWhenTheChannelIsDestroyedAreDropped)
{
    int calls = 0;
    // The token is declared outside the inner scope, so it outlives the channel it subscribed to.
    std::shared_ptr<int> token;
    std::weak_ptr<tolvo::ChordBank> watch;

    {
        // The channel is on the heap so the end of the inner scope destroys it while all five
        // posts are still queued.
        auto channel = std::make_unique<TolvoBroadcaster<std::shared_ptr<tolvo::ChordBank>>>();
        token = channel->addListener ([&] (std::shared_ptr<tolvo::ChordBank>) { ++calls; });

        auto bank = std::make_shared<tolvo::ChordBank> ("Doomed", "s");
        watch = bank;

        for (int i = 0; i < 5; ++i)
            channel->sendAsync (bank);
    }

    // The destroyed channel's memory is gone; a delivery reaching it would show
    // under AddressSanitizer, and the callback must not run.
    runMessageLoopFor (200);
    // Running the loop after the destruction must not reach the callback for any of the five
    // queued deliveries.
    EXPECT_EQ (calls, 0);
    EXPECT_TRUE (watch.expired()); // the dropped messages released their copies
    EXPECT_NE (token, nullptr);    // the token stays a valid object
}

TEST (TolvoBroadcaster, CallbackMayDestroyItsOwnChannel)
{
    auto channel = std::make_unique<TolvoBroadcaster<int>>();
    int laterCalls = 0;

    // The first listener destroys the channel from inside its own callback. laterCalls staying 0
    // shows that neither the rest of that walk nor the second queued post reaches the second
    // listener.
    auto first = channel->addListener ([&] (int) { channel.reset(); });
    auto second = channel->addListener ([&] (int) { ++laterCalls; });

    channel->sendAsync (1);
    channel->sendAsync (2);
    runMessageLoopFor (200);

    // A null channel shows the first callback did run.
    EXPECT_EQ (channel, nullptr);
    EXPECT_EQ (laterCalls, 0);
}

//==============================================================================
// Subscriptions made on the message thread while another thread sends on the same
// channel; run under ThreadSanitizer in CI.
TEST (EventChannelsConcurrency, SubscribeWhileAnotherThreadSends)
{
    // A sender thread calls send without pause while this thread adds and drops subscriptions on
    // the same channel.
    TolvoBroadcaster<int> channel;
    std::atomic<int> delivered { 0 };
    std::atomic<bool> stop { false };

    std::thread sender ([&] {
        while (! stop.load())
            channel.send (1);
    });

    std::vector<std::shared_ptr<int>> tokens;

    // Over 2000 iterations, every third one (i = 0, 3, 6, ...) erases the oldest token. That ends
    // 667 subscriptions and leaves 1333 tokens held.
    for (int i = 0; i < 2000; ++i)
    {
        tokens.push_back (channel.addListener ([&] (int v) { delivered += v; }));

        if (i % 3 == 0)
            tokens.erase (tokens.begin());
    }

    stop = true;
    sender.join();
    // With the sender stopped, one more send of 0 runs; it adds nothing to delivered.
    channel.send (0);
    // The listener count must equal the tokens still held, which is 1333 here, so no dropped
    // subscription keeps an entry.
    EXPECT_EQ (channel.getNumListeners(), tokens.size());
}

//==============================================================================
TEST (TolvoChangeEvent, CallsInSubscriptionOrderAndStopsAfterDelete)
{
    // on returns a handle, and resetting the handle removes that listener.
    TolvoChangeEvent<int> event;
    std::vector<juce::String> calls;

    auto a = event.on ([&] (int v) { calls.push_back ("a" + juce::String (v)); });
    auto b = event.on ([&] (int v) { calls.push_back ("b" + juce::String (v)); });
    auto c = event.on ([&] (int v) { calls.push_back ("c" + juce::String (v)); });

    event.send (1);
    // Deleting the middle handle between the two sends leaves a and c in their original order. The
    // second send yields a2 and c2, and the count becomes 2.
    b.reset();
    event.send (2);

    EXPECT_EQ (calls, (std::vector<juce::String> { "a1", "b1", "c1", "a2", "c2" }));
    EXPECT_EQ (event.getNumListeners(), 2u);
}

TEST (TolvoChangeEvent, SendWithoutSubscriptionsAndEmptyCallbacksIsHarmless)
{
    TolvoChangeEvent<std::tuple<bool, juce::String>> event;
    // A send with no subscriptions at all must simply return.
    event.send ({ true, "nobody" });

    int calls = 0;
    // A null callback can be subscribed. The send must skip it and still reach the counted
    // listener once.
    auto empty = event.on (nullptr);
    auto counted = event.on ([&] (std::tuple<bool, juce::String> v) { calls += std::get<0> (v) ? 1 : 0; });
    event.send ({ true, "x" });
    EXPECT_EQ (calls, 1);
}

TEST (TolvoChangeEvent, ListenersMayBeDeletedFromInsideACallback)
{
    TolvoChangeEvent<bool> event;
    std::vector<int> calls;
    // The handles are unique pointers declared before the lambdas, so a callback can reset its own
    // handle and others through the capture.
    std::unique_ptr<TolvoChangeListener> a, b, c;

    // a deletes itself and the next subscription; c still runs in the same send.
    a = event.on ([&] (bool) {
        calls.push_back (1);
        a.reset();
        // b comes after a and has not run yet in this walk. Resetting it here stops its call,
        // while c still runs. The second send reaches only c, giving {1, 3, 3} and a count of 1.
        b.reset();
    });
    b = event.on ([&] (bool) { calls.push_back (2); });
    c = event.on ([&] (bool) { calls.push_back (3); });

    event.send (true);
    event.send (true);

    EXPECT_EQ (calls, (std::vector<int> { 1, 3, 3 }));
    EXPECT_EQ (event.getNumListeners(), 1u);
}

TEST (TolvoChangeEvent, ListenerOutlivingItsEventIsHarmless)
{
    std::unique_ptr<TolvoChangeListener> listener;

    {
        TolvoChangeEvent<int> event;
        // The handle outlives the event, and destroying it after the event is gone must not fail.
        listener = event.on ([] (int) {});
    }

    listener.reset();
    SUCCEED();
}
