// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/easing/EaseAny.h"

#include "zuvo/Time.h"

namespace zuvo {

// Runs a tween from registration to removal. start() hooks it to the shared clock and to its
// target, add() gives it properties, and the clock then hands frameEvent() the time step of each
// frame. frameEvent() advances the time, turns it into a factor through the easing curve and
// writes the properties. Whatever ends the tween goes through stop(), which removes both
// registrations by keys made from the tween's address. An empty easer becomes linear here, because
// frameEvent() calls it unchecked.
EaseAny::EaseAny(std::shared_ptr<EaseTarget> target, Easer easer, double duration)
    : Target(std::move(target)), TheEaser(std::move(easer)), MaxTime(duration) {
    if (!TheEaser) TheEaser = Easers::linear;
}

// Stand-ins with the same keys as the registrations, for removing them.
platform::Fn<void(TimeEvent&)> EaseAny::frameKey() const {
    return platform::Fn<void(TimeEvent&)>(platform::fnKey(this, "easeFrame"), [](TimeEvent&) {});
}
platform::Listener EaseAny::clearKey() const {
    return platform::Listener(platform::fnKey(this, "clearEasers"), [](platform::Event&) {});
}

std::shared_ptr<EaseAny> EaseAny::start(std::shared_ptr<EaseTarget> target, Easer easer, double duration,
                                        Finish callOnFinish, double delay) {
    auto tween = std::make_shared<EaseAny>(std::move(target), std::move(easer), duration);
    tween->CallOnFinish = std::move(callOnFinish);
    tween->Delay = delay;
    Time::shared();
    tween->clock_ = Time::Singleton;
    // The clock's registration owns the tween; the target's listener only points at it.
    Time::frameListen(platform::Fn<void(TimeEvent&)>(platform::fnKey(tween.get(), "easeFrame"),
                                                     [tween](TimeEvent& e) { tween->frameEvent(e); }));
    if (tween->Target) {
        // The tween holds its target strongly, so a strong capture here could tie the two in a
        // cycle.
        std::weak_ptr<EaseAny> weak = tween;
        tween->Target->addEaseListener(
            CLEAR_EASERS, platform::Listener(platform::fnKey(tween.get(), "clearEasers"), [weak](platform::Event& e) {
                if (auto t = weak.lock()) t->onClearEasers(e);
            }));
    }
    return tween;
}

EaseAny& EaseAny::add(const std::string& name, double startValue, double endValue) {
    bool found = false;
    for (Prop& p : Props)
        if (p.Name == name) {
            p.Start = startValue;
            p.End = endValue;
            found = true;
        }
    if (!found) Props.push_back({name, startValue, endValue});
    if (Target) Target->setEaseProperty(name, startValue);
    return *this;
}

void EaseAny::stop() {
    if (Stopped) return;
    // Set before the listeners are removed, so a nested or repeated call returns at once.
    Stopped = true;
    auto self = shared_from_this(); // the clock's registration may hold the last reference
    if (Target) Target->removeEaseListener(CLEAR_EASERS, clearKey());
    if (auto clock = clock_.lock()) clock->doStopFrameListen(frameKey());
}

void EaseAny::REMOVE(const std::shared_ptr<EaseTarget>& target) {
    if (target) target->removeFromParent();
}

void EaseAny::frameEvent(TimeEvent& event) {
    if (Stopped) return;
    if (!Target || !Target->easeTargetOnStage() || (StopOnNull && Target->isEasePropertyEmpty(*StopOnNull))) {
        stop();
        return;
    }
    double d = event.UpdateDelta;
    if (Delay > 0) {
        // The frame that uses up the delay moves nothing and its surplus is dropped: with a delay
        // of 0.05 and steps of 0.04, the third frame is the first to advance CurrTime.
        Delay -= d;
        return;
    }
    CurrTime += d;
    bool ended = false;
    if (CurrTime >= MaxTime) {
        CurrTime = MaxTime;
        ended = true;
    }
    // A MaxTime of 0 has already ended the run above, so the division is not reached with it.
    double k = ended ? TheEaser(1.0) : TheEaser(CurrTime / MaxTime);
    for (const Prop& p : Props) {
        // Exact ends: the last frame of a run lands on the end value itself, not on a
        // rounded (end - start) * 1 + start.
        double v = k == 1 ? p.End : (k == 0 ? p.Start : (p.End - p.Start) * k + p.Start);
        Target->setEaseProperty(p.Name, v);
    }
    if (!ended) return;
    CurrTime = 0;
    // With 0 the decrement is skipped and the tween repeats forever. With 2, the first run leaves
    // 1 and goes on, the second reaches 0 and stops.
    if (Loops != 0 && --Loops == 0) {
        // stop() gives up the clock's reference, so this one keeps the tween alive for the
        // completion call.
        auto self = shared_from_this();
        stop();
        if (CallOnFinish) CallOnFinish(Target);
    }
}

} // namespace zuvo
