// A fixed-size single-producer single-consumer queue for handing small values
// between the audio thread and other threads without locks or allocation.
#pragma once

#include <juce_core/juce_core.h>

#include <array>

//==============================================================================
/** A bounded lock-free FIFO of trivially copyable items over a fixed array.

    Exactly one thread pushes and exactly one thread pops at a time. push never
    blocks and never allocates: when the FIFO is full it refuses the item and the
    caller applies its own overflow rule.
*/
template <typename Item, int capacity>
class RealtimeFifo
{
public:
    static_assert (std::is_trivially_copyable_v<Item>);

    RealtimeFifo() = default;

    /** Appends the item; false (and nothing stored) when the FIFO is full. */
    bool push (const Item& item) noexcept
    {
        const auto scope = fifo.write (1);

        if (scope.blockSize1 > 0)
            items[(size_t) scope.startIndex1] = item;
        else if (scope.blockSize2 > 0)
            items[(size_t) scope.startIndex2] = item;
        else
            return false;

        return true;
    }

    /** Takes the oldest item; false when the FIFO is empty. */
    bool pop (Item& item) noexcept
    {
        const auto scope = fifo.read (1);

        if (scope.blockSize1 > 0)
            item = items[(size_t) scope.startIndex1];
        else if (scope.blockSize2 > 0)
            item = items[(size_t) scope.startIndex2];
        else
            return false;

        return true;
    }

    int getNumReady() const noexcept { return fifo.getNumReady(); }
    int getFreeSpace() const noexcept { return fifo.getFreeSpace(); }

    /** The most items the FIFO holds at once. */
    static constexpr int getCapacity() noexcept { return capacity - 1; }

private:
    juce::AbstractFifo fifo { capacity };
    std::array<Item, (size_t) capacity> items {};

    JUCE_DECLARE_NON_COPYABLE (RealtimeFifo)
};
