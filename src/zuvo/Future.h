// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Holds the callback that receives one value later.
#include <functional>

#include "zuvo/Value.h"

namespace zuvo {

class Future {
public:
    Future() = default;
    explicit Future(std::function<void(const Value&)> callback) : Callback(std::move(callback)) {}

    void result(const Value& value) {
        if (Callback) Callback(value);
    }

    std::function<void(const Value&)> Callback;
};

} // namespace zuvo
