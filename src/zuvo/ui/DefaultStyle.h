// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The style sheet the debug widgets use when no other is installed.
#include "zuvo/Dict.h"

namespace zuvo {

class DefaultStyle {
public:
    // A new sheet each time.
    static Dict::Ptr getDefaultStyle();
};

} // namespace zuvo
