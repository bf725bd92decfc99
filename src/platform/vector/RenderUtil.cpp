#include "platform/vector/RenderUtil.h"

#include "platform/vector/Bitmap.h"

namespace platform::vector {

void applyQuality(cairo_t* cr, Quality q) {
    switch (q) {
    case Quality::Low: cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE); break;
    case Quality::Medium: cairo_set_antialias(cr, CAIRO_ANTIALIAS_FAST); break;
    case Quality::High: cairo_set_antialias(cr, CAIRO_ANTIALIAS_GOOD); break;
    case Quality::Best: cairo_set_antialias(cr, CAIRO_ANTIALIAS_BEST); break;
    }
}

cairo_filter_t bitmapFilter(const RenderState& state, bool smoothing) {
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
    if (cairo_pattern_get_surface(pattern, &s) == CAIRO_STATUS_SUCCESS) applyColorTransform(s, ct);
}

} // namespace platform::vector
