#pragma once
// Holds the callback that receives one value later.
#include "platform/Fn.h"
#include "zuvo/Value.h"

namespace zuvo {

class Future {
public:
    Future() = default;
    explicit Future(platform::Fn<void(const Value&)> callback) : Callback(std::move(callback)) {}

    void result(const Value& value) {
        if (Callback) Callback(value);
    }

    platform::Fn<void(const Value&)> Callback;
};

} // namespace zuvo
