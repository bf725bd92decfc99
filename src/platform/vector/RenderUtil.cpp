// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vector/RenderUtil.h"

#include "platform/vector/Bitmap.h"

namespace platform::vector {

// Turns the quality setting into Cairo antialiasing and filter choices, and rewrites rendered
// pixels in place. The pixel passes handle ARGB32 image surfaces and leave other kinds as they
// are. Both work on straight colours, between a flush and a mark-dirty call that keep Cairo and
// the raw memory in step.
void applyQuality(cairo_t* cr, Quality q) {
    switch (q) {
    case Quality::Low: cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE); break;
    case Quality::Medium: cairo_set_antialias(cr, CAIRO_ANTIALIAS_FAST); break;
    case Quality::High: cairo_set_antialias(cr, CAIRO_ANTIALIAS_GOOD); break;
    case Quality::Best: cairo_set_antialias(cr, CAIRO_ANTIALIAS_BEST); break;
    }
}

cairo_filter_t bitmapFilter(const RenderState& state, bool smoothing) {
    // Smoothing needs the bitmap's flag, the state's flag and a quality above Low; one refusal is
    // enough for nearest filtering.
    if (!smoothing || !state.smoothing || state.quality == Quality::Low) return CAIRO_FILTER_NEAREST;
    return state.quality == Quality::Best ? CAIRO_FILTER_BEST : CAIRO_FILTER_GOOD;
}

void applyColorTransform(cairo_surface_t* s, const ColorTransform& ct) {
    if (!s || cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE) return;
    if (cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32) return;
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    // A positive alpha offset can make fully clear pixels visible, so only then are they
    // transformed; otherwise they are skipped.
    bool reachClear = ct.alphaOffset > 0;
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
        for (int x = 0; x < w; ++x) {
            uint32_t p = row[x];
            if ((p >> 24) == 0 && !reachClear) continue;
            row[x] = premultiply(ct.apply(unpremultiply(p)));
        }
    }
    cairo_surface_mark_dirty(s);
}

void applyColorTransform(cairo_pattern_t* pattern, const ColorTransform& ct) {
    cairo_surface_t* s = nullptr;
    // The surface is borrowed from the pattern and must not be destroyed here; a pattern without a
    // surface is left alone.
    if (cairo_pattern_get_surface(pattern, &s) == CAIRO_STATUS_SUCCESS) applyColorTransform(s, ct);
}

void drawThresholded(cairo_t* cr, bool anyCoverage, const std::function<void(cairo_t*)>& draw) {
    // The group also saves the graphics state, so what draw sets on cr is undone by the pop.
    cairo_push_group(cr);
    draw(cr);
    cairo_pattern_t* p = cairo_pop_group(cr);
    cairo_surface_t* s = nullptr;
    if (cairo_pattern_get_surface(p, &s) == CAIRO_STATUS_SUCCESS && cairo_surface_get_type(s) == CAIRO_SURFACE_TYPE_IMAGE &&
        cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32) {
        cairo_surface_flush(s);
        unsigned char* data = cairo_image_surface_get_data(s);
        int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
        int stride = cairo_image_surface_get_stride(s);
        // Alpha runs from 0 to 255, so 128 is the half. With that limit 0x80800000 becomes opaque
        // red 0xFFFF0000, while alpha 127 becomes 0.
        uint32_t limit = anyCoverage ? 1 : 128;
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
            for (int x = 0; x < w; ++x) {
                uint32_t px = row[x];
                row[x] = (px >> 24) >= limit ? (unpremultiply(px) | 0xFF000000u) : 0;
            }
        }
        cairo_surface_mark_dirty(s);
    }
    cairo_set_source(cr, p);
    // Nearest filtering keeps the paint from blending neighbouring pixels, which would soften the
    // hard edges again.
    cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    // Drops this function's reference; cr holds its own while p is its source.
    cairo_pattern_destroy(p);
}

} // namespace platform::vector
