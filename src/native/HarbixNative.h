// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The native side of the platform extension: "version" and "log".
#include "native/ExtensionContext.h"

namespace native {

class HarbixNative {
public:
    static constexpr int VERSION = 1;
    static void define(ExtensionContext& ctx);
};

} // namespace native
