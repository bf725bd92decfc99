// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The easing curves: progress f from 0 to 1 in, factor out (0 at the start, 1 at the
// end; some leave that range on the way, sine and sine4 end where they started).
#include <functional>

namespace zuvo {

using Easer = std::function<double(double)>;

struct Easers {
    static double linear(double f);
    static double accel(double f);
    static double deccel(double f);
    static double accelDeccel(double f);
    static double sine(double f);  // up to 1 at the middle and back to 0
    static double sine4(double f); // two full waves
    static double bounce(double f);
    static double elastic(double f);
};

} // namespace zuvo
