// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DisplayLoss.h"

#include <cstdio>
#include <dlfcn.h>
#include <unistd.h>

namespace platform {

namespace {
using XIOErrorHandler = int (*)(void* display);
using SetIOErrorHandler = XIOErrorHandler (*)(XIOErrorHandler);
// The head of Xlib's XErrorEvent, as far as the message needs it.
struct XErrorHead {
    int type;
    void* display;
    unsigned long resourceid;
    unsigned long serial;
    unsigned char error_code;
    unsigned char request_code;
    unsigned char minor_code;
};
using XErrorHandler = int (*)(void* display, XErrorHead* event);
using SetErrorHandler = XErrorHandler (*)(XErrorHandler);

int displayLost(void*) {
    static const char message[] = "kiwabi: the connection to the display was lost; ending\n";
    ssize_t ignored = ::write(2, message, sizeof message - 1);
    (void)ignored;
    _exit(1);
}
// Xlib's own handler for a refused request (our window destroyed by another client, say)
// prints and calls exit(), which runs the app's destructors in the middle of a frame. The
// process ends the same way, with status 1, but without them.
int requestRefused(void*, XErrorHead* event) {
    char message[160];
    int n = std::snprintf(message, sizeof message,
                          "kiwabi: the display refused a request (X error %d, request %d); ending\n",
                          event ? int(event->error_code) : 0, event ? int(event->request_code) : 0);
    if (n > 0) {
        ssize_t ignored = ::write(2, message, std::size_t(n) < sizeof message ? std::size_t(n) : sizeof message - 1);
        (void)ignored;
    }
    _exit(1);
}
} // namespace

void DisplayLoss::endCleanlyWhenLost() {
    // SDL loads Xlib itself; it is looked up only when it is already loaded.
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!xlib) return;
    if (auto set = reinterpret_cast<SetIOErrorHandler>(dlsym(xlib, "XSetIOErrorHandler"))) set(displayLost);
    // Libraries that expect an error (SDL's and Mesa's probes) put their own handler in place
    // for the call and give this one back after it.
    if (auto set = reinterpret_cast<SetErrorHandler>(dlsym(xlib, "XSetErrorHandler"))) set(requestRefused);
    dlclose(xlib);
}

} // namespace platform
