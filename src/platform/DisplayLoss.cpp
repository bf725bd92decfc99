#include "platform/DisplayLoss.h"

#include <dlfcn.h>
#include <unistd.h>

namespace platform {

namespace {
using XIOErrorHandler = int (*)(void* display);
using SetIOErrorHandler = XIOErrorHandler (*)(XIOErrorHandler);

int displayLost(void*) {
    static const char message[] = "kiwabi: the connection to the display was lost; ending\n";
    ssize_t ignored = ::write(2, message, sizeof message - 1);
    (void)ignored;
    _exit(1);
}
} // namespace

void DisplayLoss::endCleanlyWhenLost() {
    // SDL loads Xlib itself; it is looked up only when it is already loaded.
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!xlib) return;
    if (auto set = reinterpret_cast<SetIOErrorHandler>(dlsym(xlib, "XSetIOErrorHandler"))) set(displayLost);
    dlclose(xlib);
}

} // namespace platform
