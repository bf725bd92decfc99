// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The app's clock. It counts frames, not wall time: every unpaused frameUpdate adds the
// fixed FrameTime, so animations and delays slow down when frames are dropped and never
// jump. Per frame, in this order: next-frame calls, the "TimeZuvoEvent" listeners, the
// frame listeners, then the timed calls that are due. Functions are told apart by their
// platform::Fn identity: fn(this, &Class::method) is "the same function" every time.
//
// The shared clock is Time::Singleton; the static calls (callAfter, frameListen, ...) go
// to it. Another instance is used through the same operations with a "do" prefix
// (doCallAfter, doFrameListen, ...), and can drive itself from the platform's frame notice.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/EventDispatcher.h"
#include "platform/Fn.h"
#include "zuvo/TimeEvent.h"

namespace platform {
class Loop;
}

namespace zuvo {

using TimeCallback = platform::Fn<void()>;
using FrameListener = platform::Fn<void(TimeEvent&)>;

struct TimedCallback {
    double NextCallAt = 0; // due clock time
    TimeCallback Callback; // empty once cancelled
    int RepeatCount = 1;   // 1 = one call left, n > 1 = n calls left, 0 = forever
    double Delay = 0;      // seconds between calls
};

class Time {
public:
    static inline std::shared_ptr<Time> Singleton;
    // 1 / the window's frame rate, set again by every constructor.
    static inline double FrameTime = 1.0 / 60;

    // loop: whose frame rate sets FrameTime and whose frame notice drives a self-updating
    // clock (the app's loop when none is given).
    explicit Time(bool selfUpdating = false, platform::Loop* loop = nullptr);
    ~Time();
    Time(const Time&) = delete;
    Time& operator=(const Time&) = delete;

    // Creates the shared clock (not self-updating); keeps an existing one.
    static void init();
    // The shared clock, made on first use when init has not run yet.
    static Time& shared();
    // Drops the shared clock with all its calls and listeners; the next use makes a new one
    // that starts at zero.
    static void reset();

    static void callAfter(const TimeCallback& callback, double seconds, int repeatCount = 1) {
        shared().doCallAfter(callback, seconds, repeatCount);
    }
    static void cancelCall(const TimeCallback& callback) { shared().doCancelCall(callback); }
    static void callInNextFrame(const TimeCallback& callback) { shared().doCallInNextFrame(callback); }
    static void frameListen(const FrameListener& listener) { shared().doFrameListen(listener); }
    static void stopFrameListen(const FrameListener& listener) { shared().doStopFrameListen(listener); }
    static void addEventListener(const std::string& type, const platform::Listener& listener, bool useCapture = false,
                                 int priority = 0, bool useWeakReference = false) {
        shared().Dispatcher.addEventListener(type, listener, useCapture, priority, useWeakReference);
    }
    static void removeEventListener(const std::string& type, const platform::Listener& listener,
                                    bool useCapture = false) {
        shared().Dispatcher.removeEventListener(type, listener, useCapture);
    }
    static bool hasEventListener(const std::string& type) { return shared().Dispatcher.hasEventListener(type); }
    static bool willTrigger(const std::string& type) { return shared().Dispatcher.willTrigger(type); }

    // First cancels any pending call of the same function; a negative time only cancels.
    void doCallAfter(const TimeCallback& callback, double seconds, int repeatCount = 1);
    // The record is detached now and dropped when it reaches the front of the list.
    void doCancelCall(const TimeCallback& callback);
    // The same function may be queued more than once.
    void doCallInNextFrame(const TimeCallback& callback);
    void doFrameListen(const FrameListener& listener);
    void doStopFrameListen(const FrameListener& listener);
    bool isFrameListening(const FrameListener& listener) const;
    bool isCallPending(const TimeCallback& callback) const;
    // What the clock holds on to: frame listeners, and timed and next-frame calls still to run.
    std::size_t frameListenerCount() const { return FrameListeners.size(); }
    std::size_t pendingCallCount() const { return CallbackLookup.size() + NextFrameCallbacks.size(); }

    void cleanup(); // stops the self-update
    void pause() { Paused = true; }
    void unpause() { Paused = false; }
    bool isPaused() const { return Paused; }
    double getCurrTime() const { return CurrTime; }
    double getRealFPS() const { return RealFPS; }
    double getRealFrameTime() const { return RealFrameTime; }

    // Advances the clock by one frame.
    void frameUpdate();

    // The event source for "TimeZuvoEvent".
    platform::EventDispatcher Dispatcher;
    bool dispatchEvent(platform::Event& event) { return Dispatcher.dispatchEvent(event); }

private:
    void insertCallback(const std::shared_ptr<TimedCallback>& record);
    void onPlatformFrame(platform::Event&);

    std::vector<std::shared_ptr<TimedCallback>> ActiveCallbacks; // earliest first
    std::unordered_map<platform::FnKey, std::shared_ptr<TimedCallback>, platform::FnKeyHash> CallbackLookup;
    std::vector<FrameListener> FrameListeners; // each at most once
    std::vector<TimeCallback> NextFrameCallbacks, NextFrameSpare;
    double CurrTime = 0;
    bool Paused = false;
    double RealFPS = 0;
    std::int64_t LastFrameTime = 0;
    double RealFrameTime = 0;
    TimeEvent CachedTimeEvent;

    platform::Loop* loop_ = nullptr;
    bool selfUpdating_ = false;
    std::shared_ptr<int> alive_; // the self-update's weak registration expires with it
};

} // namespace zuvo
