// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Drawing a node into a bitmap: the node's own transform, alpha, colour transform and
// mask apply, then `transform` maps the node's parent space onto the bitmap's pixels.
#include <optional>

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

// A node drawn on its own at a scale into a transparent bitmap just big enough for it.
// originX/originY: where the node's own origin (0, 0) lands, in bitmap pixels (not rounded).
struct Raster {
    Bitmap bitmap;
    double originX = 0, originY = 0;
};
// The node's own transform is left out (its content at scale × its own units). None when the
// node draws nothing or the bitmap would be over Bitmap's limits.
std::optional<Raster> rasterize(const Node& node, double scale, Quality quality = Quality::High);

} // namespace platform::vector
