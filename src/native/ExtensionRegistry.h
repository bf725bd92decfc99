// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The native extensions built into the app, opened by id ("com.tessaro.harbix",
// "com.tessaro.vorbis"). An extension can be marked unavailable, as on a device whose
// build lacks it; opening it then gives none.
#include <memory>
#include <string>

#include "native/ExtensionContext.h"

namespace native {

class ExtensionRegistry {
public:
    static constexpr const char* HARBIX_ID = "com.tessaro.harbix";
    static constexpr const char* VORBIS_ID = "com.tessaro.vorbis";

    // A new context for the extension, or none when it is unknown or unavailable.
    static std::shared_ptr<ExtensionContext> createExtensionContext(const std::string& id);
    static void setAvailable(const std::string& id, bool available);
    static bool isAvailable(const std::string& id);
};

} // namespace native
