// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform::Memory {

// Trims the heap through glibc; built against any other C library, it does nothing.
void releaseFreePages() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace platform::Memory
