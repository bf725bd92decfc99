// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A one-shot call with an argument on the platform's next frame notice. It keeps itself
// alive until then; call() is all a caller needs.
#include <functional>
#include <memory>

#include "platform/Event.h"
#include "zuvo/Value.h"

namespace platform {
class Loop;
}

namespace zuvo {

class NextFrameFunctor : public std::enable_shared_from_this<NextFrameFunctor> {
public:
    NextFrameFunctor(std::function<void(const Value&)> callback, Value args)
        : Callback(std::move(callback)), Args(std::move(args)) {}

    // Schedules callback(args) for the next frame of the loop (the app's when none is given).
    static std::shared_ptr<NextFrameFunctor> call(std::function<void(const Value&)> callback, Value args,
                                                  platform::Loop* loop = nullptr);

    // Unregisters first, then calls; an exception is logged.
    void frameEvent(platform::Event& event);

    std::function<void(const Value&)> Callback;
    Value Args;

private:
    platform::Loop* loop_ = nullptr;
};

} // namespace zuvo
