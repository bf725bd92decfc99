// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one tween: moves named real properties of a target from start to end values over
// a duration of frame-clock time, shaped by an easing curve. Fire and forget:
//
//   EaseAny::start(card, Easers::deccel, 0.3, EaseAny::REMOVE)->add("alpha", 1, 0).add("y", 100, 40);
//
// The tween is a frame listener of the shared clock (so it stands still while that clock
// is paused) and keeps itself alive until it stops: after its last run, on stop(), on
// "ClearEasers" sent on the target, or once the target has left the stage.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Event.h"
#include "platform/Fn.h"
#include "zuvo/TimeEvent.h"
#include "zuvo/easing/EaseTarget.h"
#include "zuvo/easing/Easers.h"

namespace zuvo {

class Time;

class EaseAny : public std::enable_shared_from_this<EaseAny> {
public:
    using Finish = std::function<void(const std::shared_ptr<EaseTarget>& target)>;
    static constexpr const char* CLEAR_EASERS = "ClearEasers";

    struct Prop {
        std::string Name;
        double Start, End;
    };

    // Live at once: registered with the shared clock and listening for "ClearEasers".
    static std::shared_ptr<EaseAny> start(std::shared_ptr<EaseTarget> target, Easer easer, double duration,
                                          Finish callOnFinish = nullptr, double delay = 0);

    // Records the property's start and end (replacing earlier ones) and sets it to the start now.
    EaseAny& add(const std::string& name, double startValue, double endValue);
    EaseAny& setCallOnFinish(Finish callOnFinish) {
        CallOnFinish = std::move(callOnFinish);
        return *this;
    }
    EaseAny& setDelay(double delay) {
        Delay = delay;
        return *this;
    }
    // Runs to make; 0 repeats forever.
    EaseAny& setLoops(unsigned loops) {
        Loops = loops;
        return *this;
    }
    // The target property that must stay non-empty ("stage" unless changed; none to drop the check).
    EaseAny& setStopOnNull(std::optional<std::string> name) {
        StopOnNull = std::move(name);
        return *this;
    }

    // Properties keep their current values; no completion call.
    void stop();
    bool isStopped() const { return Stopped; }

    // A ready-made completion: takes the target out of its parent.
    static void REMOVE(const std::shared_ptr<EaseTarget>& target);

    void frameEvent(TimeEvent& event);

    std::shared_ptr<EaseTarget> Target;
    std::vector<Prop> Props;
    Easer TheEaser;
    double CurrTime = 0;
    double MaxTime = 0;
    Finish CallOnFinish;
    unsigned Loops = 1;
    double Delay = 0;
    std::optional<std::string> StopOnNull = std::string("stage");

    EaseAny(std::shared_ptr<EaseTarget> target, Easer easer, double duration);

private:
    void onClearEasers(platform::Event&) { stop(); }
    platform::Fn<void(TimeEvent&)> frameKey() const;
    platform::Listener clearKey() const;

    bool Stopped = false;
    std::weak_ptr<Time> clock_;
};

} // namespace zuvo
