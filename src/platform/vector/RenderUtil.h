#pragma once
// Small Cairo helpers shared by the node kinds.
#include <cairo.h>

#include "platform/vector/ColorTransform.h"
#include "platform/vector/Node.h"

namespace platform::vector {

void applyQuality(cairo_t* cr, Quality q);
// The filter for a bitmap drawn with this smoothing flag at this quality.
cairo_filter_t bitmapFilter(const RenderState& state, bool smoothing);
// Rewrites the pixels of a group pattern (an image surface) through ct.
void applyColorTransform(cairo_pattern_t* pattern, const ColorTransform& ct);
// Same for a whole image surface.
void applyColorTransform(cairo_surface_t* surface, const ColorTransform& ct);

} // namespace platform::vector
