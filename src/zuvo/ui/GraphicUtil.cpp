/*
 * Turns a vector display tree into text, either whole or as the path to the node under a point.
 * Both walks go depth first, parent before children, and print nodes through the same one-line
 * description. Nothing in the tree is changed.
 */
#include "zuvo/ui/GraphicUtil.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <typeinfo>

#include "platform/Debug.h"
#include "platform/vector/Group.h"

namespace zuvo {

namespace vec = platform::vector;

namespace {
// Bounds read to a hundredth of a pixel (the drawing library measures in finer steps).
std::string num(double v) {
    v = std::round(v * 100) / 100;
    if (v == 0) v = 0; // no "-0"
    char buf[32];
    // Gives the shortest form, so 768.0 prints as 768 and 12.346, rounded above, as 12.35. No
    // terminator is written, hence the end pointer.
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
        // Skips the hidden node's whole subtree; the root is searched even when hidden.
        if (!n.visible() && &n != &root) return;
        auto* g = dynamic_cast<const vec::Group*>(&n);
        // A group counts only with its own drawing, as its children are tested separately.
        // Otherwise the gaps between them would count as hits.
        vec::Rect b = g ? g->graphics().bounds(n.transformTo(&root)) : n.getBounds(&root);
        if (!b.isEmpty() && b.contains(x, y)) hit = &n;
        if (g)
            for (auto& c : g->children()) walk(*c);
    };
    walk(root);
    std::string out;
    // Stops at the root even if that has a parent itself.
    for (const vec::Node* n = hit; n; n = n->parent()) {
        out += describe(*n) + "\n";
        if (n == &root) break;
    }
    return out;
}

} // namespace zuvo
