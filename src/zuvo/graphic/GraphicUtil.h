// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Operations on the platform's vector display objects: curve conversions, fitting and
// centring, the side of a line, colour transforms, searches in the display tree, and its text
// descriptions (the overlay with the console, for the console's display commands).
#include <memory>
#include <string>
#include <vector>

#include "platform/vector/Bitmap.h"
#include "platform/vector/ColorTransform.h"
#include "platform/vector/Group.h"
#include "platform/vector/Node.h"
#include "zuvo/Vector2D.h"

namespace zuvo {

struct GraphicUtil {
    static constexpr double MAX_ARC_ANGLE = 0.7853981633974483; // π/4
    static constexpr int MAX_ARC_CURVES = 4096;

    // A cubic curve as quadratic ones: anchor, control, anchor, … (3 points, or 9).
    static std::vector<Vector2D> cubicToQuadraticSplines(const Vector2D& anchor1, const Vector2D& control1,
                                                         const Vector2D& control2, const Vector2D& anchor2);
    // An elliptical arc as quadratic curves, none wider than maxAngle: 2n + 1 points.
    // Equal start and stop angles make a full turn.
    static std::vector<Vector2D> ellipticalArcToQuadraticSplines(double cx, double cy, double rx, double ry,
                                                                 double startAngle = 0, double stopAngle = 0,
                                                                 bool clockwise = true,
                                                                 double maxAngle = MAX_ARC_ANGLE);

    // Scales the object uniformly so that it spans min…max horizontally (vertically).
    static void fitToRangeX(platform::vector::Node& object, double min, double max);
    static void fitToRangeY(platform::vector::Node& object, double min, double max);
    // Moves an object with a parent so that its bounds' centre is the parent's bounds' centre.
    static void center(platform::vector::Node& object);
    static void centerX(platform::vector::Node& object);
    static void centerY(platform::vector::Node& object);
    // Moves the object so that its bounds' centre (in its parent's space) is at position.
    static void centerOnX(platform::vector::Node& object, double position = 0);
    static void centerOnY(platform::vector::Node& object, double position = 0);

    // (l2 − l1) × (point − l1): positive on one side of the line, negative on the other, 0 on it.
    static double getLineSide(const Vector2D& l1, const Vector2D& l2, const Vector2D& point);
    static platform::vector::ColorTransform cloneColorTransform(const platform::vector::ColorTransform& transform);
    // 0xRRGGBBAA: tints towards RRGGBB by the fraction AA / 255 (alpha left as it is).
    static platform::vector::ColorTransform makeTargetColorTransform(std::uint32_t color);

    // The root's direct child of that name, else the first found depth first; null if none.
    static std::shared_ptr<platform::vector::Node> findDisplayObjectByName(const platform::vector::Group& root,
                                                                           const std::string& name);
    static bool isMatrixFlipped(const platform::Matrix& matrix);
    // The topmost visible object below root whose box holds the point (root's top-level
    // coordinates); drawings of containers count below their children. Null if none.
    static std::shared_ptr<platform::vector::Node> findDisplayObjectAtPoint(const platform::vector::Group& root,
                                                                            double x, double y);

    // The class name, a space, the name in double quotes and the bounds in its own space:
    // ZuvoLog "log"(x=0, y=0, w=768, h=186)
    static std::string describe(const platform::vector::Node& node);
    // One line per node, depth first, one space of indentation per level below the root;
    // a group with children adds " N children:".
    static std::string debugDisplayList(const platform::vector::Node& root);
    // The path from the topmost node under the point (in the root's coordinates) up to and
    // including the root, one description per line; "" when nothing is under the point.
    static std::string probeDisplayList(const platform::vector::Node& root, double x, double y);
};

} // namespace zuvo
