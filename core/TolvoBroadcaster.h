// A thread-safe event channel over the values one event carries. A listener stays
// subscribed while it holds the token that addListener returned.
#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

//==============================================================================
/** An event channel that delivers values either at once on the sending thread
    (send) or later on the message thread (sendAsync).

    The listener list lives in a shared state that pending asynchronous deliveries
    hold on to; destroying the channel marks that state dead under the channel's
    lock, so a delivery still waiting on the message thread is dropped instead of
    reaching a destroyed channel.
*/
template <typename... Values>
class TolvoBroadcaster
{
public:
    using Callback = std::function<void (Values...)>;

    /** One subscription: alive while its token is. */
    struct Listener
    {
        std::weak_ptr<int> token;
        Callback callback;
    };

    TolvoBroadcaster() = default;

    ~TolvoBroadcaster()
    {
        // Waits for a send running on another thread; re-entrant for a callback of
        // this channel that destroys the channel's owner.
        const juce::ScopedLock sl (state->lock);
        state->alive = false;
        state->listeners.clear();
    }

    /** Subscribes the callback (which must not be empty) and returns its token. The
        subscription ends when the last copy of the token is released. */
    [[nodiscard]] std::shared_ptr<int> addListener (Callback callback)
    {
        jassert (callback != nullptr);
        auto token = std::make_shared<int> (counter.fetch_add (1, std::memory_order_relaxed));

        const juce::ScopedLock sl (state->lock);
        state->listeners.push_back ({ token, std::move (callback) });
        return token;
    }

    /** Calls every live subscription at once on this thread, in subscription order,
        each with its own copy of the values. Expired subscriptions are removed. */
    void send (const Values&... values)
    {
        deliver (*state, values...);
    }

    /** Returns at once; the values are delivered by send on the message thread, in
        the order in which this thread posted them. Allocates, so it is not for the
        audio thread. Dropped when the channel is destroyed before the delivery. */
    void sendAsync (const Values&... values)
    {
        juce::MessageManager::callAsync ([target = state, args = std::make_tuple (std::decay_t<Values> (values)...)] {
            std::apply ([&target] (const auto&... carried) { deliver (*target, carried...); }, args);
        });
    }

    /** The number of subscriptions in the list, expired ones that no send has yet removed included. */
    size_t getNumListeners() const
    {
        const juce::ScopedLock sl (state->lock);
        return state->listeners.size();
    }

private:
    struct State
    {
        juce::CriticalSection lock;
        std::vector<Listener> listeners;
        bool alive = true;
    };

    static void deliver (State& target, const Values&... values)
    {
        const juce::ScopedLock sl (target.lock);

        // The size is read again at every step: callbacks may subscribe (same thread,
        // the lock is re-entrant) or destroy the channel during the walk.
        for (size_t i = 0; target.alive && i < target.listeners.size();)
        {
            if (target.listeners[i].token.expired())
            {
                target.listeners.erase (target.listeners.begin() + (std::ptrdiff_t) i);
                continue;
            }

            auto callback = target.listeners[i].callback;
            ++i;

            if (callback)
                callback (values...);
        }
    }

    std::shared_ptr<State> state = std::make_shared<State>();

    // One counter per instantiation; the numbers are never read.
    static inline std::atomic<int> counter { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TolvoBroadcaster)
};
