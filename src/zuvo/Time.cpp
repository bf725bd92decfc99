// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/Time.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "platform/Clock.h"
#include "platform/Loop.h"
#include "zuvo/Console.h"

namespace zuvo {

namespace {
double frameTimeOf(const platform::Loop& loop) {
    double fps = loop.frameRate();
    return fps > 0 ? 1.0 / fps : 1.0 / 60;
}
} // namespace

Time::Time(bool selfUpdating, platform::Loop* loop)
    : loop_(loop ? loop : &platform::Loop::main()), selfUpdating_(selfUpdating) {
    FrameTime = frameTimeOf(*loop_);
    LastFrameTime = platform::getTimer();
    CachedTimeEvent = TimeEvent(TimeEvent::UPDATE, FrameTime, 0);
    if (selfUpdating_) {
        // Registered weakly: a clock that is gone no longer runs, even if cleanup was missed.
        alive_ = std::make_shared<int>(0);
        platform::Listener onFrame(
            platform::fnKey(this, "selfUpdate"), [this](platform::Event& e) { onPlatformFrame(e); },
            std::weak_ptr<const void>(alive_));
        loop_->addEventListener(platform::Loop::ENTER_FRAME, onFrame, false, 0, true);
    }
}

Time::~Time() {
    cleanup();
    // What the listeners and calls hold may stop listening as it goes (an emitter inside a
    // tween's target does, from its destructor): let go of it while the lists are still whole.
    auto listeners = std::move(FrameListeners);
    auto callbacks = std::move(ActiveCallbacks);
    auto lookup = std::move(CallbackLookup);
    auto next = std::move(NextFrameCallbacks);
    auto spare = std::move(NextFrameSpare);
    FrameListeners.clear();
    ActiveCallbacks.clear();
    CallbackLookup.clear();
    NextFrameCallbacks.clear();
    NextFrameSpare.clear();
    listeners.clear();
    callbacks.clear();
    lookup.clear();
    next.clear();
    spare.clear();
}

void Time::init() {
    if (!Singleton)
        Singleton = std::make_shared<Time>(false);
    else
        FrameTime = frameTimeOf(platform::Loop::main());
}

void Time::reset() {
    auto old = std::move(Singleton);
    old.reset();
    Singleton.reset(); // made again by something the old clock's calls held, as they went
    FrameTime = 1.0 / 60;
}

Time& Time::shared() {
    if (!Singleton) init();
    return *Singleton;
}

void Time::cleanup() {
    if (!selfUpdating_) return;
    selfUpdating_ = false;
    loop_->removeEventListener(platform::Loop::ENTER_FRAME,
                               platform::Listener(platform::fnKey(this, "selfUpdate"), [](platform::Event&) {}));
    alive_.reset();
}

void Time::onPlatformFrame(platform::Event&) {
    frameUpdate();
}

// ---------------------------------------------------------------- timed calls

void Time::insertCallback(const std::shared_ptr<TimedCallback>& record) {
    // In front of the first record due at the same time or later: among calls due
    // together, the one inserted last runs first.
    auto at = std::find_if(ActiveCallbacks.begin(), ActiveCallbacks.end(),
                           [&](const auto& r) { return r->NextCallAt >= record->NextCallAt; });
    ActiveCallbacks.insert(at, record);
}

void Time::doCallAfter(const TimeCallback& callback, double seconds, int repeatCount) {
    doCancelCall(callback);
    if (seconds < 0 || !callback) return;
    auto record = std::make_shared<TimedCallback>();
    record->Delay = seconds;
    record->NextCallAt = CurrTime + seconds;
    record->RepeatCount = repeatCount < 0 ? 1 : repeatCount;
    record->Callback = callback;
    CallbackLookup[callback.key()] = record;
    insertCallback(record);
}

void Time::doCancelCall(const TimeCallback& callback) {
    auto it = CallbackLookup.find(callback.key());
    if (it == CallbackLookup.end()) return;
    it->second->Callback = nullptr;
    CallbackLookup.erase(it);
}

bool Time::isCallPending(const TimeCallback& callback) const {
    return CallbackLookup.count(callback.key()) != 0;
}

void Time::doCallInNextFrame(const TimeCallback& callback) {
    if (callback) NextFrameCallbacks.push_back(callback);
}

// ---------------------------------------------------------------- frame listeners

void Time::doFrameListen(const FrameListener& listener) {
    if (!listener || isFrameListening(listener)) return;
    FrameListeners.push_back(listener);
}

void Time::doStopFrameListen(const FrameListener& listener) {
    std::erase_if(FrameListeners, [&](const FrameListener& l) { return l.key() == listener.key(); });
}

bool Time::isFrameListening(const FrameListener& listener) const {
    return std::any_of(FrameListeners.begin(), FrameListeners.end(),
                       [&](const FrameListener& l) { return l.key() == listener.key(); });
}

// ---------------------------------------------------------------- the frame

void Time::frameUpdate() {
    std::int64_t now = platform::getTimer();
    RealFrameTime = static_cast<double>(now - LastFrameTime) / 1000.0;
    RealFPS = RealFrameTime > 0 ? 1.0 / RealFrameTime : std::numeric_limits<double>::infinity();
    LastFrameTime = now;
    if (Paused) return;

    CurrTime += FrameTime;

    // Calls queued while these run land in the other list and wait for the next frame.
    std::swap(NextFrameCallbacks, NextFrameSpare);
    for (std::size_t i = 0; i < NextFrameSpare.size(); ++i) {
        TimeCallback call = NextFrameSpare[i];
        try {
            call();
        } catch (...) {
            Console::error("Error in next frame callback: ", std::current_exception());
        }
    }
    NextFrameSpare.clear();

    CachedTimeEvent.UpdateDelta = FrameTime;
    CachedTimeEvent.UpdateRealDelta = RealFrameTime;
    try {
        Dispatcher.dispatchEvent(CachedTimeEvent);
    } catch (...) {
        Console::error("Error in frame listener: ", std::current_exception());
    }

    // Listeners added during this step wait for the next frame; one removed before its
    // turn is not called. The copy also keeps a listener alive while it removes itself.
    if (!FrameListeners.empty()) {
        std::vector<FrameListener> snapshot = FrameListeners;
        for (const FrameListener& listener : snapshot) {
            if (!isFrameListening(listener)) continue;
            if (listener.expired()) {
                doStopFrameListen(listener);
                continue;
            }
            try {
                listener(CachedTimeEvent);
            } catch (...) {
                doStopFrameListen(listener);
                Console::error("Error in frame listener: ", std::current_exception());
            }
        }
    }

    // A repeating call without a positive delay would be due again at once and never let
    // the frame end: such a call runs once per frame update.
    std::vector<std::shared_ptr<TimedCallback>> heldBack;
    while (!ActiveCallbacks.empty()) {
        std::shared_ptr<TimedCallback> record = ActiveCallbacks.front();
        if (!record->Callback) {
            ActiveCallbacks.erase(ActiveCallbacks.begin());
            continue;
        }
        if (CurrTime < record->NextCallAt) break;
        ActiveCallbacks.erase(ActiveCallbacks.begin());
        TimeCallback callback = record->Callback;
        try {
            callback();
        } catch (...) {
            Console::error("Exception in callback: ", std::current_exception());
        }
        if (record->RepeatCount == 1) {
            // Only this record's own entry: a function that scheduled itself anew keeps the new call.
            auto it = CallbackLookup.find(callback.key());
            if (it != CallbackLookup.end() && it->second == record) {
                record->Callback = nullptr;
                CallbackLookup.erase(it);
            }
        } else if (record->Callback) {
            if (record->RepeatCount != 0) --record->RepeatCount;
            record->NextCallAt += record->Delay;
            if (record->Delay > 0)
                insertCallback(record);
            else
                heldBack.push_back(record);
        }
    }
    for (const auto& record : heldBack) insertCallback(record);
}

} // namespace zuvo
