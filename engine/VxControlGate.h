#pragma once

#include <atomic>

/*  Whether the processor's own work on the message thread may change parameters.

    A host may build and destroy a plug-in on a thread of its own while the framework's message
    thread runs beside it: the LV2 wrapper on Linux always does, the VST3 wrapper until a host run
    loop is attached. The wrapper builds its parameter storage and adds its listeners after the
    processor exists, and takes them away before the processor goes; a parameter changed from the
    message thread meanwhile reaches listeners that are half built or already freed, and a change
    made before the wrapper listens never reaches the host at all.

    Stage control (OSC, MIDI, host programs) and the dynamic control's morph change parameters from
    the message thread, so they act only while the gate is open. A processor built on the message
    thread opens it at once: nothing can run beside its host there. Built elsewhere, it opens with
    the first preparation, which every wrapper makes once its instance is whole, and the host's
    release shuts it again. Whatever arrives while the gate is shut waits for it to open.
*/
class VxControlGate
{
public:
    /** Message thread: whether work may begin now. It may not begin, and is not running, while
        the gate is shut. */
    bool isOpen() const noexcept { return open.load (std::memory_order_acquire); }

    /** Any thread. */
    void openGate() noexcept { open.store (true, std::memory_order_release); }

    /** Any thread. When it returns, no work that found the gate open is still running on the
        message thread, and none will start until the gate opens again. Waits for the message
        thread to finish what it is doing; never call it while holding something the message thread
        may wait for. */
    void shut();

private:
    std::atomic<bool> open { false };
};
