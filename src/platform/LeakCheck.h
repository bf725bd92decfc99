// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Leak checking of sanitizer builds. The GL driver is loaded when the first GL window opens
// and unloaded when the video system stops; LeakSanitizer looks at the heap only after
// that, when the driver's code and globals are gone, so its allocations could be told from
// ours neither by library name nor by what its globals still hold.
namespace platform {

struct LeakCheck {
    // Under AddressSanitizer, every library loaded so far stays loaded to the end of the
    // process; elsewhere this does nothing.
    static void keepLoadedLibraries();
};

} // namespace platform
