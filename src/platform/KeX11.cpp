/*
 * Opens the X display with up to eight tries 20 ms apart, and waits for the next X event in slices
 * of at most 0.1 s so that a stop signal ends the wait.
 */
#include "platform/KeX11.h"

#include "platform/KeStopSignals.h"

#include <poll.h>

#include <cstdlib>
#include <unistd.h>

namespace kolm {

Display* keOpenX11Display() {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return nullptr;
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (Display* dpy = XOpenDisplay(nullptr)) return dpy;
        usleep(20000);
    }
    return nullptr;
}

bool keNextX11Event(Display* dpy, XEvent* ev) {
    while (XPending(dpy) == 0) {
        if (keStopSignal() != 0) return false;
        pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
        ::poll(&fd, 1, 100);  // a signal cuts the wait short, or it ends within 0.1 s
    }
    XNextEvent(dpy, ev);
    return true;
}

}  // namespace kolm
