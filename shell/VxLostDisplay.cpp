#include "VxLostDisplay.h"

#include <X11/Xlib.h>

#include <atomic>
#include <dlfcn.h>
#include <unistd.h>

namespace
{
using SetHandler = XIOErrorHandler (*) (XIOErrorHandler);

std::function<bool()> storeState;
XIOErrorHandler previousHandler = nullptr;
SetHandler setHandler = nullptr;
std::atomic<bool> handling { false };

// The framework opens the X library privately (dlopen by its soname); the same library is found
// here without loading a second copy.
SetHandler findSetter()
{
    void* library = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr)
        return nullptr;
    auto* setter = reinterpret_cast<SetHandler> (::dlsym (library, "XSetIOErrorHandler"));
    // Only the reference taken above is dropped; the framework's keeps the library loaded.
    ::dlclose (library);
    return setter;
}

extern "C" int storeAndEnd (Display*)
{
    // A second loss while storing (the store must not use the display, but a thread might) ends at once.
    if (handling.exchange (true))
        ::_exit (1);
    const bool stored = storeState != nullptr && storeState();
    // Not exit(): other threads (audio, timers) still run, and static destructors must not meet them.
    ::_exit (stored ? 0 : 1);
}
} // namespace

bool VxLostDisplay::install (std::function<bool()> store)
{
    if (setHandler == nullptr)
        setHandler = findSetter();
    if (setHandler == nullptr)
        return false;
    storeState = std::move (store);
    const auto replaced = setHandler (storeAndEnd);
    if (replaced != storeAndEnd)
        previousHandler = replaced;
    return true;
}

void VxLostDisplay::remove()
{
    if (setHandler != nullptr)
        setHandler (previousHandler);
    previousHandler = nullptr;
    storeState = nullptr;
}
