/*
 * Turns SIGTERM and SIGINT into a quit request on the message thread: the handler writes one byte
 * into a non-blocking pipe, the event loop watches its read end, and drain() empties it and calls
 * the callback once per batch. handoverFd is the only state the handler shares with the object.
 */
#include "VxQuitSignals.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// Read by the handler: an int and a lock-free atomic are all it may touch.
std::atomic<int> handoverFd { -1 };
static_assert (std::atomic<int>::is_always_lock_free);

struct sigaction previousTerm {}, previousInt {};

extern "C" void handOverQuitSignal (int)
{
    // write may change errno, and the interrupted code may be reading it.
    const auto savedErrno = errno;
    const int fd = handoverFd.load (std::memory_order_relaxed);
    if (fd >= 0)
    {
        const char byte = 'q';
        // A full pipe already holds a pending request: losing this byte loses nothing.
        [[maybe_unused]] const auto written = ::write (fd, &byte, 1);
    }
    errno = savedErrno;
}
} // namespace

VxQuitSignals::VxQuitSignals (std::function<void()> callback) : onQuitRequest (std::move (callback))
{
    int fds[2];
    // Non-blocking, so a full pipe makes the handler's write fail instead of hanging, and drain's
    // read loop ends with EAGAIN.
    if (::pipe2 (fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    readFd = fds[0];
    writeFd = fds[1];
    handoverFd.store (writeFd);

    juce::LinuxEventLoop::registerFdCallback (readFd, [this] (int) { drain(); });

    struct sigaction action {};
    action.sa_handler = handOverQuitSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    active = ::sigaction (SIGTERM, &action, &previousTerm) == 0;
    // Active only when both handlers were installed; SIGINT is still tried when SIGTERM failed.
    active = ::sigaction (SIGINT, &action, &previousInt) == 0 && active;
}

VxQuitSignals::~VxQuitSignals()
{
    if (readFd < 0)
        return;
    ::sigaction (SIGTERM, &previousTerm, nullptr);
    ::sigaction (SIGINT, &previousInt, nullptr);
    // Cleared before the pipe closes, so a late signal cannot write into a closed or reused
    // descriptor.
    handoverFd.store (-1);
    juce::LinuxEventLoop::unregisterFdCallback (readFd);
    ::close (readFd);
    ::close (writeFd);
}

void VxQuitSignals::drain()
{
    char bytes[64];
    bool requested = false;
    // Reads until the pipe is empty, so several queued signals make one request.
    for (;;)
    {
        const auto n = ::read (readFd, bytes, sizeof (bytes));
        if (n > 0)
        {
            requested = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    if (requested && onQuitRequest)
        onQuitRequest();
}
