// SPDX-License-Identifier: GPL-3.0-or-later
#include "glim/controls/GlimTapTarget.h"

#include <cmath>

namespace glim {

namespace {
double wholeUnits(double v) {
    // NaN fails the comparison and infinity the finite check, so both become 0; 12.9 becomes 12.
    return v > 0 && std::isfinite(v) ? std::trunc(v) : 0;
}
} // namespace

GlimTapTarget::GlimTapTarget(double width, double height) {
    setDims(width, height);
    stopClicks = true;
}

void GlimTapTarget::setDims(double width, double height) {
    Width = wholeUnits(width);
    Height = wholeUnits(height);
}

bool GlimTapTarget::touchTest(TouchInfo&, double localX, double localY) {
    // The far edges are excluded: a width of 100 takes 0 and 99.9 but not 100, and a zero-sized
    // target is never hit.
    return localX >= 0 && localX < Width && localY >= 0 && localY < Height;
}

std::optional<Rectangle> GlimTapTarget::getLocalBounds() {
    return Rectangle{0, 0, Width, Height};
}

} // namespace glim
