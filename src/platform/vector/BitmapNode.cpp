// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vector/BitmapNode.h"

#include <cairo.h>

#include "platform/vector/RenderUtil.h"

namespace platform::vector {

// Paints a shared, read-only bitmap as vector content: contentBounds() gives the picture's
// rectangle under a matrix and renderContent() fills that same rectangle, while a node without a
// bitmap has empty bounds and draws nothing.
BitmapNode::BitmapNode() : Node(Kind::Bitmap) {}

std::shared_ptr<BitmapNode> BitmapNode::create(std::shared_ptr<const Bitmap> bitmap, bool smoothing) {
    auto n = std::make_shared<BitmapNode>();
    n->bitmap_ = std::move(bitmap);
    n->smoothing_ = smoothing;
    return n;
}

Rect BitmapNode::contentBounds(const Matrix& m) const {
    if (!bitmap_) return {};
    return Rect{0, 0, double(bitmap_->width()), double(bitmap_->height())}.transformed(m);
}

void BitmapNode::renderContent(cairo_t* cr, const RenderState& state) const {
    if (!bitmap_) return;
    // drawing only reads the pixels
    cairo_surface_t* s = const_cast<Bitmap&>(*bitmap_).cairoSurface();
    // Keeps the source and filter set here from affecting what is drawn next on cr.
    cairo_save(cr);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), bitmapFilter(state, smoothing_));
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_NONE);
    cairo_rectangle(cr, 0, 0, bitmap_->width(), bitmap_->height());
    cairo_fill(cr);
    cairo_restore(cr);
    // Frees only the wrapper; the pixels stay with bitmap_.
    cairo_surface_destroy(s);
}

} // namespace platform::vector
