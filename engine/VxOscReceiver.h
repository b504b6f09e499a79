#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

/*  Receives OSC over UDP on its own thread and hands the address of every message on to the message
    thread. Datagrams are checked whole by VxOscDatagram before anything of them is used; a malformed
    one is dropped. The addresses wait in a fixed queue; when the queue is full, newer messages are
    dropped, so a flood costs a bounded amount of work once it ends.

    The socket is bound without address reuse: a second program on the same port does not silently
    take part of the traffic, its connect() fails instead.

    The thread waits on the socket and on a pipe of its own, so that disconnect() can wake it and
    see it gone before the socket is closed: closing a socket under a thread that is still reading
    it is a race, and the descriptor may already belong to another file by the time the read runs.
*/
class VxOscReceiver : private juce::Thread
{
public:
    // Long enough for any address the stage-mode document can reasonably hold; a longer one
    // reaches no action and is dropped.
    static constexpr int maxAddressBytes = 256;
    static constexpr int queueCapacity = 256;

    VxOscReceiver();
    ~VxOscReceiver() override;

    /** Called on the receiver thread after new addresses were queued. Set before connect(). */
    std::function<void()> onAddressesQueued;

    /** Binds UDP `port` on every local address and starts receiving; closes an earlier connection
        first. False when the port cannot be bound (for example another program holds it).
        Messages to one of the `latestWins` addresses do not queue up: a newer one replaces the
        one still waiting, and popAddress() reports it as a marker (see below). */
    bool connect (int port, const juce::StringArray& latestWins = {});
    void disconnect();
    bool isConnected() const noexcept { return socket != nullptr; }

    /** The oldest queued address, or false when the queue is empty. Message thread. An empty
        address marks where a latest-wins message arrived; takeLatest() then gives the newest. */
    bool popAddress (juce::String& address);
    bool hasQueuedAddresses() const noexcept { return fifo.getNumReady() > 0 || latest.load() >= 0; }

    /** The index in `latestWins` of the newest such message not taken yet, or -1. Message thread. */
    int takeLatest() noexcept;

    /** Checks and queues one datagram as the receiver thread does; for tests and fuzzing. */
    void handleDatagram (const void* data, size_t size);

private:
    struct Entry
    {
        int length = 0;
        char text[maxAddressBytes];
    };

    void run() override;
    bool push (const char* address, int length);
    int latestWinsIndex (const char* address, size_t length) const;

    std::unique_ptr<juce::DatagramSocket> socket;
    // The socket's descriptor, taken before the thread starts: the thread reads nothing of the
    // socket object, which only the connecting thread touches.
    int socketHandle = -1;
    // Written by disconnect() to wake the thread; both ends open while the thread runs.
    int wakeRead = -1, wakeWrite = -1;
    juce::HeapBlock<char> buffer;
    juce::AbstractFifo fifo { queueCapacity };
    std::unique_ptr<Entry[]> entries;
    // Set before the thread starts, read only by it until it stops.
    juce::StringArray latestWinsAddresses;
    std::atomic<int> latest { -1 };
    std::atomic<bool> markerQueued { false };
};
