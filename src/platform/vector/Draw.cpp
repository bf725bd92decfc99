// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vector/Draw.h"

#include <cairo.h>
#include <cmath>

#include "platform/vector/RenderUtil.h"

namespace platform::vector {

// Paints a node tree into a bitmap through cairo, and cuts a bitmap to fit a single node.
// rasterize measures the node, makes the bitmap and calls draw with a matrix that cancels the
// node's own. In draw the clip is set before the transform, so it stays in bitmap pixels. A
// transform with zero determinant draws nothing, as cairo would put the context into an error
// state.
void draw(const Node& node, Bitmap& target, const DrawOptions& options) {
    cairo_surface_t* s = target.cairoSurface();
    cairo_t* cr = cairo_create(s);
    applyQuality(cr, options.quality);
    if (options.clip) {
        cairo_rectangle(cr, options.clip->x, options.clip->y, options.clip->width, options.clip->height);
        cairo_clip(cr);
    }
    const Matrix& m = options.transform;
    cairo_matrix_t cm{m.a, m.b, m.c, m.d, m.tx, m.ty};
    bool invertible = m.a * m.d - m.b * m.c != 0;
    if (invertible) {
        cairo_transform(cr, &cm);
        RenderState st;
        st.quality = options.quality;
        st.smoothing = options.smoothing;
        if (options.colorTransform.isIdentity()) {
            node.render(cr, st);
        } else {
            // Composited as a whole first, so overlapping parts are not colour-transformed one by
            // one.
            cairo_push_group(cr);
            node.render(cr, st);
            cairo_pattern_t* p = cairo_pop_group(cr);
            applyColorTransform(p, options.colorTransform);
            cairo_set_source(cr, p);
            // The source was fixed in place when it was set, so this reset does not move it.
            cairo_identity_matrix(cr);
            cairo_paint(cr);
            cairo_pattern_destroy(p);
        }
    }
    cairo_destroy(cr);
    cairo_surface_flush(s);
    cairo_surface_destroy(s);
    // an opaque bitmap stays opaque
    if (!target.transparent())
        for (int y = 0; y < target.height(); ++y) {
            uint32_t* row = target.row(y);
            for (int x = 0; x < target.width(); ++x) row[x] |= 0xFF000000u;
        }
}

std::optional<Raster> rasterize(const Node& node, double scale, Quality quality) {
    // Negated so that NaN, which fails every comparison, is rejected too.
    if (!(scale > 0) || !std::isfinite(scale)) return std::nullopt;
    Rect r = node.boundsUnder(Matrix::scaling(scale, scale));
    if (r.isEmpty()) return std::nullopt;
    // Rounded outwards: bounds from 2.3 to 7.6 give left = 2, w = 8 - 2 = 6 and an originX of -2.
    double left = std::floor(r.x), top = std::floor(r.y);
    double w = std::ceil(r.right()) - left, h = std::ceil(r.bottom()) - top;
    if (!Bitmap::sizeAllowed(int64_t(w), int64_t(h))) return std::nullopt;
    Raster out{Bitmap(int(w), int(h)), -left, -top};
    // render() applies the node's own transform; undo it so only the content is drawn
    Matrix m = node.matrix().inverted().then(Matrix::scaling(scale, scale)).then(Matrix::translation(-left, -top));
    DrawOptions o;
    o.transform = m;
    o.quality = quality;
    draw(node, out.bitmap, o);
    return out;
}

} // namespace platform::vector
