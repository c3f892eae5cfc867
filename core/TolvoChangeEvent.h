// A plain synchronous event for the message thread; subscribing returns a handle
// that ends the subscription when it is deleted.
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

//==============================================================================
/** The handle of one TolvoChangeEvent subscription: deleting it unsubscribes. */
class TolvoChangeListener
{
public:
    explicit TolvoChangeListener (std::function<void()> removeSubscription)
        : remover (std::move (removeSubscription))
    {
    }

    ~TolvoChangeListener()
    {
        if (remover)
            remover();
    }

private:
    std::function<void()> remover;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TolvoChangeListener)
};

//==============================================================================
/** A synchronous event over one value, used on the message thread only (no lock).
    Callbacks run in subscription order; a listener may be deleted from inside a
    callback of the same send, its own included.
*/
template <typename Value>
class TolvoChangeEvent
{
public:
    using Callback = std::function<void (Value)>;

    TolvoChangeEvent() = default;

    /** Stores the callback under the next id and returns the handle that removes it. */
    [[nodiscard]] std::unique_ptr<TolvoChangeListener> on (Callback callback)
    {
        const auto id = nextId.fetch_add (1, std::memory_order_relaxed);
        (*listeners)[id] = std::move (callback);

        // The handle holds the list weakly, so a handle that outlives its event does nothing.
        return std::make_unique<TolvoChangeListener> ([weakList = std::weak_ptr<ListenerMap> (listeners), id] {
            if (auto list = weakList.lock())
                list->erase (id);
        });
    }

    /** Calls every stored callback with a copy of the value, in id order. */
    void send (const Value& value)
    {
        auto list = listeners; // keeps the map alive should a callback destroy this event

        for (auto it = list->begin(); it != list->end();)
        {
            const auto id = it->first;
            auto callback = it->second; // a copy: the callback may delete its own listener

            if (callback)
                callback (value);

            it = list->upper_bound (id);
        }
    }

    /** The number of live subscriptions. */
    size_t getNumListeners() const noexcept { return listeners->size(); }

private:
    using ListenerMap = std::map<uint32_t, Callback>;

    std::shared_ptr<ListenerMap> listeners = std::make_shared<ListenerMap>();

    // One counter per instantiation, so map order is subscription order.
    static inline std::atomic<uint32_t> nextId { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TolvoChangeEvent)
};
