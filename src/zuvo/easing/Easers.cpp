// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/easing/Easers.h"

#include <cmath>

#include "zuvo/ZuvoUtil.h"

namespace zuvo {

// Computes each easing factor from f alone, without stored state or clamping, so the caller must
// keep f between 0 and 1.
double Easers::linear(double f) {
    return f;
}

double Easers::accel(double f) {
    return f * f;
}

double Easers::deccel(double f) {
    return f * (2 - f);
}

double Easers::accelDeccel(double f) {
    if (f < 0.5) return 2 * f * f;
    double g = f - 0.5;
    // At f = 0.75, g is 0.25 and the result is 0.5 + 0.25 * 1.5 = 0.875.
    return 0.5 + g * (2 - 2 * g);
}

double Easers::sine(double f) {
    return f < 1 ? std::sin(ZuvoUtil::PI * f) : 0;
}

double Easers::sine4(double f) {
    return f < 1 ? std::sin(4 * ZuvoUtil::PI * f) : 0;
}

double Easers::bounce(double f) {
    if (f < 1 / 2.75) return 7.5625 * f * f;
    if (f < 2 / 2.75) {
        double g = f - 1.5 / 2.75;
        return 7.5625 * g * g + 0.75;
    }
    if (f < 2.5 / 2.75) {
        double g = f - 2.25 / 2.75;
        return 7.5625 * g * g + 0.9375;
    }
    if (f < 1) {
        double g = f - 2.625 / 2.75;
        return 7.5625 * g * g + 0.984375;
    }
    return 1;
}

double Easers::elastic(double f) {
    if (f == 0) return 0;
    // The formula below would end at about 1.0005, so the end is answered exactly.
    if (f == 1) return 1;
    return std::pow(2, -10 * f) * std::sin((f - 0.075) * ZuvoUtil::TWOPI / 0.3) + 1;
}

} // namespace zuvo
