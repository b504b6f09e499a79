#pragma once

#include <atomic>

/*  How a parameter change reaches the audio thread.

    A unit's parameterChanged() may run on any thread: the message thread in the application, a
    host's automation thread, or the audio thread itself under some VST3 hosts. It must neither
    block nor let the audio thread see half of a coefficient set. Every unit therefore follows the
    same three rules:

    1. The callback only stores the new raw value (an std::atomic<float> member, or it relies on the
       parameter's own atomic raw value) and calls markChanged() on the unit's VxChangeFlag.
    2. At the top of every block the audio thread calls takeChange(); when it returns true it
       recomputes all derived values (coefficients, targets, window lengths) from the stored raw
       values in one go. The recomputation runs on the audio thread, so it allocates nothing.
    3. Work too large for one block (clearing a long delay line, rebuilding a network) is a request:
       the callback raises a second VxChangeFlag, and the audio thread serves it cheaply, for
       example by a lazy clear (count samples written since the clear, read 0 for older positions).

    prepare() and reset() run while no block is being processed (the host guarantees it), so they
    may touch everything directly; prepare() ends by marking the flag so the first block starts from
    freshly derived values.

    Values the audio thread publishes for the user interface (meter levels, detected pitch, lead
    amount, ...) are single std::atomic values written with relaxed ordering.
*/
class VxChangeFlag
{
public:
    VxChangeFlag() noexcept = default;

    /** Any thread: something the audio thread derives from has changed. */
    void markChanged() noexcept { changed.store (true, std::memory_order_release); }

    /** Audio thread: true once per batch of changes; the stores made before markChanged() are visible. */
    bool takeChange() noexcept
    {
        // A cheap relaxed look first, so the common unchanged block does no read-modify-write.
        if (! changed.load (std::memory_order_relaxed))
            return false;
        return changed.exchange (false, std::memory_order_acq_rel);
    }

    bool isPending() const noexcept { return changed.load (std::memory_order_acquire); }

private:
    std::atomic<bool> changed { true };
};
