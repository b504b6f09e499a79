#include "VxOscReceiver.h"

#include "VxOscDatagram.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

VxOscReceiver::VxOscReceiver()
    : juce::Thread ("TOLVEN OSC"),
      entries (new Entry[queueCapacity])
{
    // One byte more than the largest datagram tells an oversized one apart.
    buffer.allocate (VxOscDatagram::maxBytes + 1, false);
}

VxOscReceiver::~VxOscReceiver()
{
    disconnect();
}

bool VxOscReceiver::connect (int port, const juce::StringArray& latestWins)
{
    disconnect();
    latestWinsAddresses = latestWins;
    latest.store (-1);
    markerQueued.store (false);

    auto newSocket = std::make_unique<juce::DatagramSocket> (false);
    // The framework's datagram sockets allow address reuse from the start.
    newSocket->setEnablePortReuse (false);
    if (! newSocket->bindToPort (port))
        return false;

    int wake[2];
    if (::pipe2 (wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;

    socket = std::move (newSocket);
    socketHandle = socket->getRawSocketHandle();
    wakeRead = wake[0];
    wakeWrite = wake[1];
    startThread();
    return true;
}

void VxOscReceiver::disconnect()
{
    if (socket == nullptr)
        return;

    signalThreadShouldExit();
    const char wake = 0;
    [[maybe_unused]] const auto written = ::write (wakeWrite, &wake, 1);
    // Woken, the thread leaves at once; the framework would kill one that outstayed a bounded wait.
    stopThread (-1);

    socket.reset();
    socketHandle = -1;
    ::close (wakeRead);
    ::close (wakeWrite);
    wakeRead = wakeWrite = -1;
}

void VxOscReceiver::run()
{
    pollfd waitFor[2] = { { socketHandle, POLLIN, 0 }, { wakeRead, POLLIN, 0 } };
    while (! threadShouldExit())
    {
        if (::poll (waitFor, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        if (waitFor[1].revents != 0 || (waitFor[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            break;
        if ((waitFor[0].revents & POLLIN) == 0)
            continue;

        // One byte more than the largest datagram tells an oversized one apart (it is truncated).
        const auto bytes = ::recv (socketHandle, buffer.get(), VxOscDatagram::maxBytes + 1, MSG_DONTWAIT);
        if (bytes < 0)
        {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            // A datagram refused on its way (ICMP) shows up as an error on the next read; the
            // socket itself is still good.
            if (errno == ECONNREFUSED)
                continue;
            break;
        }
        if (bytes > 0)
            handleDatagram (buffer.get(), (size_t) bytes);
    }
}

void VxOscReceiver::handleDatagram (const void* data, size_t size)
{
    bool queued = false;
    VxOscDatagram::forEachAddress (data, size, [this, &queued] (const char* address, size_t length)
    {
        if (length >= (size_t) maxAddressBytes)
            return;

        const int index = latestWinsIndex (address, length);
        if (index < 0)
        {
            queued = push (address, (int) length) || queued;
            return;
        }

        // The newest request replaces the waiting one; a marker keeps its place among the others.
        latest.store (index);
        queued = true;
        if (! markerQueued.exchange (true) && ! push (nullptr, 0))
            markerQueued.store (false);
    });

    if (queued && onAddressesQueued)
        onAddressesQueued();
}

int VxOscReceiver::latestWinsIndex (const char* address, size_t length) const
{
    // Trailing slashes do not make an address different.
    while (length > 1 && address[length - 1] == '/')
        --length;
    for (int i = 0; i < latestWinsAddresses.size(); ++i)
    {
        const auto& candidate = latestWinsAddresses.getReference (i);
        if ((size_t) candidate.getNumBytesAsUTF8() == length && std::memcmp (candidate.toRawUTF8(), address, length) == 0)
            return i;
    }
    return -1;
}

bool VxOscReceiver::push (const char* address, int length)
{
    const auto scope = fifo.write (1);
    if (scope.blockSize1 + scope.blockSize2 != 1)
        return false;
    auto& entry = entries[scope.blockSize1 == 1 ? scope.startIndex1 : scope.startIndex2];
    if (length > 0)
        std::memcpy (entry.text, address, (size_t) length);
    entry.length = length;
    return true;
}

bool VxOscReceiver::popAddress (juce::String& address)
{
    const auto scope = fifo.read (1);
    if (scope.blockSize1 + scope.blockSize2 != 1)
        return false;
    const auto& entry = entries[scope.blockSize1 == 1 ? scope.startIndex1 : scope.startIndex2];
    // Checked as printable ASCII before it was queued.
    address = juce::String (entry.text, (size_t) entry.length);
    return true;
}

int VxOscReceiver::takeLatest() noexcept
{
    // The flag first: a request arriving after it is either taken here or queues a new marker.
    markerQueued.store (false);
    return latest.exchange (-1);
}
