#pragma once

#include <functional>

/*  Turns SIGTERM and SIGINT (a desktop session logging out, kill, Ctrl-C in a terminal) into the
    application's quit request, so that they store the state like the close button does.

    The signal handler only writes one byte into a pipe, which is async-signal-safe; the message loop
    watches the pipe's other end and runs the request on the message thread. Each signal asks again,
    so a quit waiting for modal boxes is retried by a second signal too.

    One instance at a time; construct and destroy on the message thread. The previous dispositions
    come back on destruction.
*/
class VxQuitSignals
{
public:
    explicit VxQuitSignals (std::function<void()> onQuitRequest);
    ~VxQuitSignals();

    /** False when the pipe or the handlers could not be set up; the signals then keep their
        previous behaviour. */
    bool isActive() const noexcept { return active; }

private:
    void drain();

    std::function<void()> onQuitRequest;
    int readFd = -1, writeFd = -1;
    bool active = false;

    VxQuitSignals (const VxQuitSignals&) = delete;
    VxQuitSignals& operator= (const VxQuitSignals&) = delete;
};
