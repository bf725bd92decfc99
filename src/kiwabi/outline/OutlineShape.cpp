// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/outline/OutlineShape.h"

#include "platform/vector/Shape.h"

namespace kiwabi {

using platform::vector::CapsStyle;
using platform::vector::JointStyle;
using platform::vector::Winding;

std::shared_ptr<platform::vector::Shape> OutlineShape::makeOutlineShape(const platform::Bitmap& source) {
    return fromOutline(BitmapTracer::findOutline(source, SEGMENT_LEN));
}

std::shared_ptr<platform::vector::Shape> OutlineShape::makeOutlineShape(const platform::vector::Node& source) {
    return fromOutline(BitmapTracer::findOutline(source, SEGMENT_LEN));
}

std::shared_ptr<platform::vector::Shape>
OutlineShape::fromOutline(const std::optional<BitmapTracer::Outline>& outline) {
    auto shape = platform::vector::Shape::create();
    // Callers get a shape with nothing drawn in it, so they need no separate case for a picture
    // without an outline.
    if (!outline || outline->size() < 2) return shape;
    const auto& p = *outline;
    const std::size_t n = p.size() / 2;
    auto x = [&p](std::size_t i) { return p[2 * i]; };
    auto y = [&p](std::size_t i) { return p[2 * i + 1]; };
    auto& g = shape->graphics();

    g.beginFill(BODY_COLOR, 1, Winding::EvenOdd);
    g.lineStyle(BODY_LINE_WIDTH, BODY_COLOR, 1, CapsStyle::Round, JointStyle::Round);
    g.moveTo(x(0), y(0));
    for (std::size_t i = 1; i < n; ++i) g.lineTo(x(i), y(i));
    g.lineTo(x(0), y(0));
    g.endFill();

    // Dashes: each group of three points is one curve through its middle point's pull.
    g.lineStyle(DASH_WIDTH, DASH_COLOR, 1, CapsStyle::None);
    // With n = 7 the curves run 0-1-2 and 3-4-5; the steps 2 to 3 and 5 to 6 stay bare as gaps.
    for (std::size_t i = 0; i + 2 < n; i += 3) {
        g.moveTo(x(i), y(i));
        g.curveTo(x(i + 1), y(i + 1), x(i + 2), y(i + 2));
    }
    // With n = 8 the loop leaves points 6 and 7 over, and this curve uses them and ends on point
    // 0.
    if (n % 3 == 2) {
        g.moveTo(x(n - 2), y(n - 2));
        g.curveTo(x(n - 1), y(n - 1), x(0), y(0));
    }
    return shape;
}

} // namespace kiwabi
