// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/graphic/GraphicUtil.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <typeinfo>

#include "platform/Debug.h"
#include "zuvo/ZuvoUtil.h"

namespace zuvo {

using platform::Matrix;
using platform::vector::ColorTransform;
using platform::vector::Group;
using platform::vector::Node;
using platform::vector::Rect;

// Gathers stateless helpers for curves, node placement, colour and the display tree. Curves come
// out as point lists in which points on the curve and control points alternate, so n quadratic
// curves take 2n + 1 points: a cubic gives one curve when its control points nearly coincide and
// four otherwise. The centring helpers shift a node by the difference between the wanted and the
// measured centre. The tree helpers recurse through the children, from the top down for hit
// testing and in drawing order for the text descriptions.
std::vector<Vector2D> GraphicUtil::cubicToQuadraticSplines(const Vector2D& a1, const Vector2D& c1, const Vector2D& c2,
                                                           const Vector2D& a2) {
    auto lerp = [](const Vector2D& p, const Vector2D& q, double t) { return p.interpolateTo(q, t); };
    auto mid = [&](const Vector2D& p, const Vector2D& q) { return lerp(p, q, 0.5); };
    if (c1.nearEquals(c2, 1)) return {a1, mid(c1, c2), a2};
    // The joins fall exactly on the cubic at a quarter, half and three quarters of its parameter.
    // For (0,0), (0,16), (16,16), (16,0), p2 is (0,12) and p3 (16,12), d is (1,0), q1 is (0,6) and
    // q2 (5,12), so the first join is (2.5,9) and the middle one (8,12).
    Vector2D p2 = lerp(a1, c1, 0.75), p3 = lerp(a2, c2, 0.75);
    Vector2D d = a2.subtract(a1);
    d.scaleBy(1.0 / 16);
    Vector2D q1 = lerp(a1, c1, 0.375);
    Vector2D q2 = lerp(p2, p3, 0.375).subtract(d);
    Vector2D q3 = lerp(p3, p2, 0.375).add(d);
    Vector2D q4 = lerp(a2, c2, 0.375);
    return {a1, q1, mid(q1, q2), q2, mid(p2, p3), q3, mid(q3, q4), q4, a2};
}

std::vector<Vector2D> GraphicUtil::ellipticalArcToQuadraticSplines(double cx, double cy, double rx, double ry,
                                                                   double startAngle, double stopAngle, bool clockwise,
                                                                   double maxAngle) {
    // Equal angles mean a full turn, not an empty arc.
    double sweep =
        startAngle == stopAngle ? ZuvoUtil::TWOPI : ZuvoUtil::angularDistance(startAngle, stopAngle, clockwise);
    // Written as a negated comparison so that a NaN maximum is refused too.
    if (!std::isfinite(sweep) || !(maxAngle > 0) || !std::isfinite(maxAngle)) return {};
    // a curve of half a turn has its control point at infinity: such a maximum is taken as
    // a quarter turn; a tiny maximum is held to MAX_ARC_CURVES curves
    double step = maxAngle >= ZuvoUtil::PI ? ZuvoUtil::HALFPI : maxAngle;
    double curves = std::ceil(sweep / step);
    // The limits are applied while the count is still a double, because converting one too large
    // for int is undefined.
    int n = curves < 1 ? 1 : curves > MAX_ARC_CURVES ? MAX_ARC_CURVES : int(curves);
    // Half the angle of one curve: a quarter turn with a maximum of PI / 4 gives n = 2, h = PI / 8
    // and five points.
    double h = sweep / (2 * n);
    if (!clockwise) h = -h;
    std::vector<Vector2D> out;
    out.reserve(size_t(2 * n + 1));
    double a = startAngle;
    out.emplace_back(cx + rx * std::cos(a), cy + ry * std::sin(a));
    // The control point sits at the middle angle, pushed out to where the tangents at both ends
    // meet; for h = PI / 4 the factor is about 1.414.
    double k = 1 / std::cos(h);
    for (int i = 0; i < n; ++i) {
        out.emplace_back(cx + rx * std::cos(a + h) * k, cy + ry * std::sin(a + h) * k);
        out.emplace_back(cx + rx * std::cos(a + 2 * h), cy + ry * std::sin(a + 2 * h));
        a += 2 * h;
    }
    return out;
}

namespace {
// The object's bounds in its parent's space (its own placement applied when it has none).
Rect boundsInParent(const Node& o) {
    return o.parent() ? o.getBounds(o.parent()) : o.boundsUnder(o.matrix());
}

// Measures at scale 1, then scales both axes alike and shifts only the chosen one. Bounds starting
// at 10 with width 50, fitted to 0 to 100, give s = 2 and x = -20, so the left edge lands at -20 +
// 10 * 2 = 0. A node without size keeps scale 1 and its position.
void fit(Node& o, double min, double max, bool horizontal) {
    o.setScale(1);
    Rect r = o.getBounds();
    double size = horizontal ? r.width : r.height;
    if (!(size > 0)) return;
    double s = (max - min) / size;
    o.setScale(s);
    if (horizontal)
        o.setX(min - r.x * s);
    else
        o.setY(min - r.y * s);
}

// Both bounds are taken in the parent's space before anything moves: with the parent's centre at
// 50 and the node's at 30, x grows by 20. A node without a parent stays where it is.
void centerIn(Node& o, bool x, bool y) {
    Group* p = o.parent();
    if (!p) return;
    Rect mine = o.getBounds(p), theirs = p->getBounds(p);
    if (x) o.setX(o.x() + (theirs.x + theirs.width / 2) - (mine.x + mine.width / 2));
    if (y) o.setY(o.y() + (theirs.y + theirs.height / 2) - (mine.y + mine.height / 2));
}
} // namespace

void GraphicUtil::fitToRangeX(Node& o, double min, double max) {
    fit(o, min, max, true);
}
void GraphicUtil::fitToRangeY(Node& o, double min, double max) {
    fit(o, min, max, false);
}
void GraphicUtil::center(Node& o) {
    centerIn(o, true, true);
}
void GraphicUtil::centerX(Node& o) {
    centerIn(o, true, false);
}
void GraphicUtil::centerY(Node& o) {
    centerIn(o, false, true);
}

void GraphicUtil::centerOnX(Node& o, double position) {
    Rect r = boundsInParent(o);
    o.setX(o.x() + position - (r.x + r.width / 2));
}

void GraphicUtil::centerOnY(Node& o, double position) {
    Rect r = boundsInParent(o);
    o.setY(o.y() + position - (r.y + r.height / 2));
}

double GraphicUtil::getLineSide(const Vector2D& l1, const Vector2D& l2, const Vector2D& p) {
    return (l2.x - l1.x) * (p.y - l1.y) - (l2.y - l1.y) * (p.x - l1.x);
}

ColorTransform GraphicUtil::cloneColorTransform(const ColorTransform& t) {
    return t;
}

// The colour has red in the high byte and the strength of the tint in the low one. 0xFF000080
// gives a of about 0.502, so the channels keep about 0.498 of their value and red gains 128. The
// alpha channel is left alone.
ColorTransform GraphicUtil::makeTargetColorTransform(std::uint32_t color) {
    double a = (color & 255) / 255.0;
    ColorTransform t;
    t.redMultiplier = t.greenMultiplier = t.blueMultiplier = 1 - a;
    t.redOffset = ((color >> 24) & 255) * a;
    t.greenOffset = ((color >> 16) & 255) * a;
    t.blueOffset = ((color >> 8) & 255) * a;
    return t;
}

std::shared_ptr<Node> GraphicUtil::findDisplayObjectByName(const Group& root, const std::string& name) {
    return root.findByName(name);
}

// A negative determinant means mirroring: scales of -1 and 1 count as flipped, while -1 and -1
// make a half turn and do not.
bool GraphicUtil::isMatrixFlipped(const Matrix& m) {
    return m.a * m.d - m.b * m.c < 0;
}

namespace {
std::shared_ptr<Node> hit(const Group& g, double x, double y) {
    const auto& kids = g.children();
    // Later children are drawn on top, so the search runs backwards and the first match wins. The
    // group passed in is itself never the result.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        const auto& k = *it;
        // Skips everything below the node as well.
        if (!k->visible() || k->isMask()) continue;
        if (auto* sub = dynamic_cast<const Group*>(k.get())) {
            if (auto found = hit(*sub, x, y)) return found;
            // the group's own drawing lies below its children
            if (!sub->graphics().empty() && sub->graphics().bounds(sub->concatenatedMatrix()).contains(x, y)) return k;
        } else if (k->getBounds(nullptr).transformed(k->concatenatedMatrix()).contains(x, y)) {
            return k;
        }
    }
    return nullptr;
}
} // namespace

std::shared_ptr<Node> GraphicUtil::findDisplayObjectAtPoint(const Group& root, double x, double y) {
    return hit(root, x, y);
}

// --- text descriptions of the tree ----------------------------------------------------------

namespace vec = platform::vector;

namespace {
// Bounds read to a hundredth of a pixel (the drawing library measures in finer steps).
std::string num(double v) {
    v = std::round(v * 100) / 100;
    if (v == 0) v = 0; // no "-0"
    char buf[32];
    // Gives the shortest text that reads back as the same double, which fits easily in the buffer.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

} // namespace

std::string GraphicUtil::describe(const vec::Node& node) {
    vec::Rect b = node.getBounds(&node);
    return platform::className(typeid(node)) + " \"" + node.name() + "\"(x=" + num(b.x) + ", y=" + num(b.y) +
           ", w=" + num(b.width) + ", h=" + num(b.height) + ")";
}

std::string GraphicUtil::debugDisplayList(const vec::Node& root) {
    std::string out;
    std::function<void(const vec::Node&, int)> walk = [&](const vec::Node& n, int depth) {
        // One space for each level below the root.
        out.append(std::size_t(depth), ' ');
        out += describe(n);
        auto* g = dynamic_cast<const vec::Group*>(&n);
        if (g && g->numChildren() > 0) {
            out += ' ';
            out += std::to_string(g->numChildren());
            out += " children:";
        }
        out += "\n";
        if (g)
            for (auto& c : g->children()) walk(*c, depth + 1);
    };
    walk(root, 0);
    return out;
}

std::string GraphicUtil::probeDisplayList(const vec::Node& root, double x, double y) {
    // The hit query lists what is drawn under the point in drawing order: the last one is on top.
    const vec::Node* hit = nullptr;
    std::function<void(const vec::Node&)> walk = [&](const vec::Node& n) {
        // A hidden node takes its whole subtree out, but the root is examined even when hidden.
        if (!n.visible() && &n != &root) return;
        auto* g = dynamic_cast<const vec::Group*>(&n);
        // A group counts only with its own drawing, since its children are visited on their own.
        vec::Rect b = g ? g->graphics().bounds(n.transformTo(&root)) : n.getBounds(&root);
        if (!b.isEmpty() && b.contains(x, y)) hit = &n;
        if (g)
            for (auto& c : g->children()) walk(*c);
    };
    walk(root);
    std::string out;
    // Climbs from the topmost hit to the root, one line for each node; without a hit the text is
    // empty.
    for (const vec::Node* n = hit; n; n = n->parent()) {
        out += describe(*n) + "\n";
        if (n == &root) break;
    }
    return out;
}

} // namespace zuvo
