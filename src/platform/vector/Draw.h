#pragma once
// Drawing a node into a bitmap: the node's own transform, alpha, colour transform and
// mask apply, then `transform` maps the node's parent space onto the bitmap's pixels.
#include "platform/vector/Bitmap.h"
#include "platform/vector/Node.h"

namespace platform::vector {

struct DrawOptions {
    Matrix transform;
    bool smoothing = true;            // bitmap filtering
    Quality quality = Quality::High;  // Low: no antialiasing, nearest filtering
    ColorTransform colorTransform;    // applied to the whole drawing
    const Rect* clip = nullptr;       // in bitmap pixels
};

void draw(const Node& node, Bitmap& target, const DrawOptions& options = {});
inline void draw(const Node& node, Bitmap& target, const Matrix& transform, bool smoothing = true,
                 Quality quality = Quality::High) {
    DrawOptions o;
    o.transform = transform;
    o.smoothing = smoothing;
    o.quality = quality;
    draw(node, target, o);
}

} // namespace platform::vector
