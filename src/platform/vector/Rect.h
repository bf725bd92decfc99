// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An axis-aligned rectangle; an empty one (no width or height) is ignored by unite().
#include <algorithm>

#include "platform/vector/Bitmap.h"

namespace platform::vector {

// Stores a corner and a size, with right and bottom derived from them, and builds new rectangles
// by union, intersection and transformation without changing its operands. Combining works on
// edges and returns through fromEdges().
struct Rect {
    double x = 0, y = 0, width = 0, height = 0;

    double left() const { return x; }
    double top() const { return y; }
    double right() const { return x + width; }
    double bottom() const { return y + height; }
    // Written as negated comparisons so that a NaN size counts as empty too.
    bool isEmpty() const { return !(width > 0) || !(height > 0); }
    // The right and bottom edges are outside, so a point on the border of two adjoining boxes
    // belongs to one of them.
    bool contains(double px, double py) const { return px >= x && py >= y && px < right() && py < bottom(); }

    static Rect fromEdges(double l, double t, double r, double b) { return {l, t, r - l, b - t}; }
    Rect united(const Rect& o) const {
        if (o.isEmpty()) return *this;
        if (isEmpty()) return o;
        return fromEdges(std::min(x, o.x), std::min(y, o.y), std::max(right(), o.right()),
                         std::max(bottom(), o.bottom()));
    }
    Rect intersected(const Rect& o) const {
        double l = std::max(x, o.x), t = std::max(y, o.y), r = std::min(right(), o.right()),
               b = std::min(bottom(), o.bottom());
        // Boxes that merely touch give the default rectangle at the origin, not a thin one at the
        // shared edge.
        if (r <= l || b <= t) return {};
        return fromEdges(l, t, r, b);
    }
    // The box holding the four corners after m.
    Rect transformed(const Matrix& m) const {
        double xs[4], ys[4];
        m.apply(x, y, xs[0], ys[0]);
        m.apply(right(), y, xs[1], ys[1]);
        m.apply(right(), bottom(), xs[2], ys[2]);
        m.apply(x, bottom(), xs[3], ys[3]);
        // Taking minima and maxima keeps the size non-negative under flips; 10 × 20 turned by 90
        // degrees becomes 20 × 10.
        return fromEdges(*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4),
                         *std::max_element(xs, xs + 4), *std::max_element(ys, ys + 4));
    }
    bool operator==(const Rect&) const = default;
};

} // namespace platform::vector
