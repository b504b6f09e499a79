#pragma once

#include <cstddef>
#include <vector>

/*  A list of listeners that calls them in the order in which they were added (JUCE 7's ListenerList
    calls the last-added one first, and views rely on being told in the order they were built).

    One thread only, no lock. A listener removed during a pass is not called afterwards, a listener
    added during a pass waits for the next one, and a pass may start another pass from inside a
    callback. Calling allocates nothing.
*/
template <typename ListenerType>
class VxOrderedListenerList
{
public:
    VxOrderedListenerList() = default;
    VxOrderedListenerList (const VxOrderedListenerList&) = delete;
    VxOrderedListenerList& operator= (const VxOrderedListenerList&) = delete;

    /** Appends the listener unless it is already there. */
    void add (ListenerType* listener)
    {
        if (listener != nullptr && ! contains (listener))
            listeners.push_back (listener);
    }

    /** Removes the listener if present; safe from inside a callback of this list. */
    void remove (ListenerType* listener)
    {
        for (size_t i = 0; i < listeners.size(); ++i)
        {
            if (listeners[i] != listener)
                continue;

            listeners.erase (listeners.begin() + (std::ptrdiff_t) i);

            // Keep every running pass pointing at the same next listener and stopping before
            // the ones added after it began.
            for (auto* pass = activePasses; pass != nullptr; pass = pass->outer)
            {
                if (i < pass->next)
                    --pass->next;
                if (i < pass->end)
                    --pass->end;
            }
            return;
        }
    }

    bool contains (const ListenerType* listener) const
    {
        for (auto* l : listeners)
            if (l == listener)
                return true;
        return false;
    }

    size_t size() const noexcept { return listeners.size(); }
    bool isEmpty() const noexcept { return listeners.empty(); }

    /** Calls callback (listener) for each listener in the order of adding. */
    template <typename Callback>
    void call (Callback&& callback)
    {
        Pass pass { 0, listeners.size(), activePasses };
        const ScopedPass scope (*this, pass);

        while (pass.next < pass.end)
        {
            auto* listener = listeners[pass.next++];
            callback (*listener);
        }
    }

private:
    struct Pass
    {
        size_t next;
        size_t end;
        Pass* outer;
    };

    struct ScopedPass
    {
        ScopedPass (VxOrderedListenerList& l, Pass& p) : list (l), outer (l.activePasses) { list.activePasses = &p; }
        ~ScopedPass() { list.activePasses = outer; }
        VxOrderedListenerList& list;
        Pass* outer;
    };

    std::vector<ListenerType*> listeners;
    Pass* activePasses = nullptr;
};
