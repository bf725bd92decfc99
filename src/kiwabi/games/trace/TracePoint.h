// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One dot of the trace game's ring: the dot picture centred on its place on the outline,
// carrying where on the outline it lies. A dot that is the next target shows the brighter
// "next" dot and swings up to a little more than its normal size.
//
// The automation sees a dot as "trace dot <n>" (n counts the ring from 1 along the outline),
// "trace dot <n> next" while it is a target and "trace dot <n> start" while it is the hidden
// starting dot.
#include <memory>

#include "glim/display/GlimImage.h"

namespace zuvo {
class EaseAny;
}

namespace kiwabi {

class TracePoint : public glim::GlimImage {
public:
    static constexpr double INDICATE_TIME = 0.5;
    static constexpr double INDICATE_FROM = 0.5;
    static constexpr double INDICATED_SCALE = 1.2; // times the normal scale

    TracePoint(unsigned outlineIndex, double pointScale);

    // The position of its x value in the flat outline list (a multiple of 12).
    unsigned OutlineIndex;

    // Grows from nothing to its normal size after `delay` seconds.
    void popIn(double delay, double duration);
    // The next dot to reach: the "next" picture, swinging up from half size.
    void indicate();
    // Back to the plain dot at its normal size.
    void normalise();
    // Hidden while it waits to become the target at the end of the ring (or is dropped).
    void hideAsStart();
    void showAgain(double fadeTime);

    bool isIndicated() const { return Indicated; }
    bool isHiddenStart() const { return HiddenStart; }

private:
    void describeState();
    void tween(std::shared_ptr<zuvo::EaseAny> next);

    double PointScale;
    bool Indicated = false;
    bool HiddenStart = false;
    // Weak: a tween holds its target, and a stopped one keeps holding it.
    std::weak_ptr<zuvo::EaseAny> Tween;
};

} // namespace kiwabi
