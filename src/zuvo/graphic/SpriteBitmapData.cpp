// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/graphic/SpriteBitmapData.h"

#include <cmath>

#include "platform/vector/BitmapNode.h"
#include "platform/vector/Draw.h"
#include "platform/vector/Group.h"
#include "zuvo/Console.h"

namespace zuvo {

using platform::Matrix;
using namespace platform::vector;

// Draws a node into a bitmap once, at construction, and later wraps that bitmap in a display that
// sits where the source's content sat. The constructor keeps the unrounded, scaled bounds origin
// in CenterX and CenterY, and toDisplayObject combines it with Scale to place the bitmap. With
// unusable bounds or scale, both centres stay 0 and the bitmap is the 1 × 1 fallback.
SpriteBitmapData::SpriteBitmapData(const Node& source, double scale, bool transparent) : Scale(scale) {
    Rect r = source.getBounds();
    bool usable = std::isfinite(scale) && scale > 0 && !r.isEmpty() && std::isfinite(r.x) && std::isfinite(r.y) &&
                  std::isfinite(r.right()) && std::isfinite(r.bottom());
    double left = 0, top = 0, w = 0, h = 0;
    if (usable) {
        // The edges go outward to whole pixels so nothing is cut off: x from 0.5 to 10.5 at scale
        // 1 gives left 0 and width 11.
        left = std::floor(r.x * scale);
        top = std::floor(r.y * scale);
        w = std::ceil(r.right() * scale) - left;
        h = std::ceil(r.bottom() * scale) - top;
        if (!platform::Bitmap::sizeAllowed(int64_t(w), int64_t(h))) {
            Console::error("Picture too large to rasterise: " + std::to_string(int64_t(w)) + " x " +
                           std::to_string(int64_t(h)));
            usable = false;
        }
    }
    if (!usable) {
        Bitmap = std::make_shared<platform::Bitmap>(1, 1, transparent, 0);
        return;
    }
    CenterX = r.x * scale;
    CenterY = r.y * scale;
    auto bmp = std::make_shared<platform::Bitmap>(int(w), int(h), transparent, 0);
    // render() applies the source's own transform: undo it, so its content is drawn
    DrawOptions o;
    // The shift comes last because CenterX and CenterY are already in scaled pixels.
    o.transform =
        source.matrix().inverted().then(Matrix::scaling(scale, scale)).then(Matrix::translation(-CenterX, -CenterY));
    o.smoothing = true;
    draw(source, *bmp, o);
    Bitmap = std::move(bmp);
}

std::shared_ptr<Node> SpriteBitmapData::toDisplayObject(bool smooth, bool originalSize) const {
    auto b = BitmapNode::create(Bitmap, smooth);
    if (originalSize) b->setScale(1 / Scale);
    if (CenterX == 0 && CenterY == 0) return b;
    auto holder = Group::create();
    // The offset shrinks with the bitmap: bounds at x 10 with Scale 2 give CenterX 20, and 20 / 2
    // is 10 again.
    b->setX(originalSize ? CenterX / Scale : CenterX);
    b->setY(originalSize ? CenterY / Scale : CenterY);
    holder->addChild(b);
    return holder;
}

} // namespace zuvo
