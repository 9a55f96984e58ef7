// support_x11_wm.cpp - closing a window as a window manager asks it to. Apart
// from the other helpers because Xlib's names clash with the machine's.
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstring>

#include "support_x11.h"

// The few Xlib calls needed, taken from the library SDL loads as well, so the
// tests need no link with it.
bool SendDeleteWindow(const XServer &x, unsigned long window) {
    void *lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    auto openDisplay = (Display * (*)(const char *)) dlsym(lib, "XOpenDisplay");
    auto internAtom = (Atom(*)(Display *, const char *, Bool))dlsym(lib, "XInternAtom");
    auto sendEvent = (Status(*)(Display *, Window, Bool, long, XEvent *))dlsym(lib, "XSendEvent");
    auto flush = (int (*)(Display *))dlsym(lib, "XFlush");
    auto closeDisplay = (int (*)(Display *))dlsym(lib, "XCloseDisplay");
    bool sent = false;
    if (openDisplay && internAtom && sendEvent && flush && closeDisplay) {
        if (Display *d = openDisplay(x.display().c_str())) {
            XEvent ev;
            memset(&ev, 0, sizeof ev);
            ev.xclient.type = ClientMessage;
            ev.xclient.window = window;
            ev.xclient.message_type = internAtom(d, "WM_PROTOCOLS", False);
            ev.xclient.format = 32;
            ev.xclient.data.l[0] = (long)internAtom(d, "WM_DELETE_WINDOW", False);
            ev.xclient.data.l[1] = CurrentTime;
            sent = sendEvent(d, window, False, NoEventMask, &ev) != 0;
            flush(d);
            closeDisplay(d);
        }
    }
    dlclose(lib);
    return sent;
}
