// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/games/trace/TracePoint.h"

#include <string>

#include "kiwabi/assets/Images.h"
#include "zuvo/easing/EaseAny.h"
#include "zuvo/easing/Easers.h"

namespace kiwabi {

// Two flags, the next target and the hidden start, hold a dot's state, and each method that
// changes one ends in describeState so the automation's text stays in step. Scale animations pass
// through tween, where a new one stops the one before.
TracePoint::TracePoint(unsigned outlineIndex, double pointScale)
    : glim::GlimImage(Images::Dot, true), OutlineIndex(outlineIndex), PointScale(pointScale) {
    // Whole-number division: outline index 0 is dot 1, 12 is dot 2 and 24 is dot 3.
    ID = "TraceDot:" + std::to_string(outlineIndex / 12 + 1);
    interactive = false;
    describeState();
}

void TracePoint::describeState() {
    Represents = "trace dot " + std::to_string(OutlineIndex / 12 + 1);
    // The hidden start outranks the target: a dot with both flags reads "start".
    if (HiddenStart)
        Represents += " start";
    else if (Indicated)
        Represents += " next";
}

// One tween at a time: a dot indicated while it still pops in must not be shrunk back by
// the pop-in's last frames.
void TracePoint::tween(std::shared_ptr<zuvo::EaseAny> next) {
    if (auto running = Tween.lock()) running->stop();
    Tween = next;
}

void TracePoint::popIn(double delay, double duration) {
    auto t = zuvo::EaseAny::start(shared_from_this(), zuvo::Easers::bounce, duration, nullptr, delay);
    t->add("scaleX", 0, PointScale).add("scaleY", 0, PointScale);
    tween(std::move(t));
}

void TracePoint::indicate() {
    Indicated = true;
    setTexture(Images::NextDot);
    auto t = zuvo::EaseAny::start(shared_from_this(), zuvo::Easers::elastic, INDICATE_TIME);
    t->add("scaleX", INDICATE_FROM, PointScale * INDICATED_SCALE)
        .add("scaleY", INDICATE_FROM, PointScale * INDICATED_SCALE);
    tween(std::move(t));
    describeState();
}

void TracePoint::normalise() {
    Indicated = false;
    // Stopped before the scale is set, or a running swing would overwrite it on its next frame.
    tween(nullptr);
    setTexture(Images::Dot);
    setTint(0xFFFFFF);
    setScaleX(PointScale);
    setScaleY(PointScale);
    describeState();
}

void TracePoint::hideAsStart() {
    HiddenStart = true;
    alpha = 0;
    describeState();
}

void TracePoint::showAgain(double fadeTime) {
    HiddenStart = false;
    // The fade is not kept in Tween, so it can run beside a scale tween such as indicate's.
    if (fadeTime > 0)
        zuvo::EaseAny::start(shared_from_this(), zuvo::Easers::linear, fadeTime)->add("alpha", 0, 1);
    else
        alpha = 1;
    describeState();
}

} // namespace kiwabi
