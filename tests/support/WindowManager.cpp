/*
 * Opens the default display and reads the root window's _NET_SUPPORTING_WM_CHECK property,
 * counting one window there as a running manager. No display, no such atom, or a failed read gives
 * false.
 */
#include "tests/support/WindowManager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace tarnwhistle::test
{

bool windowManagerIsRunning()
{
    auto* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;

    bool found = false;
    // True here means only if it exists: a missing atom comes back as None instead of being
    // created.
    const auto check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check != None)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                               &format, &count, &after, &data) == Success &&
            data != nullptr)
        {
            found = type == XA_WINDOW && count == 1;
            XFree(data);
        }
    }
    XCloseDisplay(display);
    return found;
}

} // namespace tarnwhistle::test
