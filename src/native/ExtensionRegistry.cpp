// SPDX-License-Identifier: GPL-3.0-or-later
#include "native/ExtensionRegistry.h"

#include <mutex>
#include <set>

#include "native/HarbixNative.h"
#include "native/VorbisNative.h"

namespace native {

namespace {
// A function-local static is built on first use, so the lock also works for callers that run
// during static initialisation.
std::mutex& lock() {
    static std::mutex m;
    return m;
}
// Holds only the ids switched off, so isAvailable is true even for an id nobody knows;
// createExtensionContext turns those away in its last branch.
std::set<std::string>& unavailable() {
    static std::set<std::string> s;
    return s;
}
} // namespace

std::shared_ptr<ExtensionContext> ExtensionRegistry::createExtensionContext(const std::string& id) {
    // The lock is released again when isAvailable returns. Marking an extension unavailable later
    // does not affect contexts already handed out.
    if (!isAvailable(id)) return nullptr;
    auto ctx = std::make_shared<ExtensionContext>(id);
    if (id == HARBIX_ID) HarbixNative::define(*ctx);
    else if (id == VORBIS_ID) VorbisNative::define(*ctx);
    else return nullptr;
    return ctx;
}

void ExtensionRegistry::setAvailable(const std::string& id, bool available) {
    std::lock_guard<std::mutex> g(lock());
    if (available) unavailable().erase(id);
    else unavailable().insert(id);
}

bool ExtensionRegistry::isAvailable(const std::string& id) {
    std::lock_guard<std::mutex> g(lock());
    return unavailable().count(id) == 0;
}

} // namespace native
