// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/NextFrameFunctor.h"

#include <exception>

#include "platform/Fn.h"
#include "platform/Loop.h"
#include "zuvo/Console.h"

namespace zuvo {

// Runs a callback once on a loop's next ENTER_FRAME event. call() registers a listener whose
// lambda owns the functor, and frameEvent() removes that listener before invoking the callback. A
// null loop_ marks a functor that has run.
std::shared_ptr<NextFrameFunctor> NextFrameFunctor::call(std::function<void(const Value&)> callback, Value args,
                                                         platform::Loop* loop) {
    auto functor = std::make_shared<NextFrameFunctor>(std::move(callback), std::move(args));
    functor->loop_ = loop ? loop : &platform::Loop::main();
    // The registration holds the functor until it has run.
    NextFrameFunctor* raw = functor.get();
    functor->loop_->addEventListener(platform::Loop::ENTER_FRAME,
                                     platform::Listener(platform::fnKey(raw, "frameEvent"),
                                                        [functor](platform::Event& e) { functor->frameEvent(e); }));
    return functor;
}

void NextFrameFunctor::frameEvent(platform::Event&) {
    auto self = shared_from_this(); // the registration that held us goes now
    if (loop_) {
        // Removal relies on the key, built from the same object and name as in call(); the empty
        // lambda only fills the Listener.
        loop_->removeEventListener(platform::Loop::ENTER_FRAME,
                                   platform::Listener(platform::fnKey(this, "frameEvent"), [](platform::Event&) {}));
        // Cleared before the callback, so a nested frameEvent() returns early instead of calling
        // it twice.
        loop_ = nullptr;
    } else {
        return; // already ran
    }
    try {
        if (Callback) Callback(Args);
    } catch (...) {
        Console::error("Exception in NextFrame callback: ", std::current_exception());
    }
}

} // namespace zuvo
