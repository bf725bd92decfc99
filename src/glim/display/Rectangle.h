// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An axis-aligned rectangle in whatever units its user works in (logical units, source units).
#include <algorithm>

namespace glim {

struct Rectangle {
    double x = 0, y = 0, width = 0, height = 0;

    double left() const { return x; }
    double top() const { return y; }
    double right() const { return x + width; }
    double bottom() const { return y + height; }
    bool contains(double px, double py) const { return px >= x && py >= y && px < right() && py < bottom(); }
    static Rectangle fromEdges(double l, double t, double r, double b) { return {l, t, r - l, b - t}; }
    bool operator==(const Rectangle&) const = default;
};

} // namespace glim
