#pragma once

#include <functional>

/*  Stores the application's settings when the connection to the X server breaks: a display that
    dies, or a logout that ends the server before it closes the windows.

    Xlib then calls its IO error handler and ends the process as soon as that handler returns. The
    framework's handler only asks the message loop to stop, so the process used to end with status
    1 before anything was stored. The handler installed here runs the given function, which must
    not touch the display (writing the settings file does not), and then ends the process itself:
    with status 0 when the function reports success, else 1. It never returns to Xlib.

    The framework loads the X library at run time and installs its own handler when it opens the
    display, so install() is called after that, once the main window exists. Message thread.
*/
namespace VxLostDisplay
{
/** Installs the handler in place of Xlib's current one. False when no X library is loaded (no
    display was opened), when there is nothing to lose. */
bool install (std::function<bool()> storeState);

/** Puts the previous handler back and forgets the function. */
void remove();
} // namespace VxLostDisplay
