// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small Cairo helpers shared by the node kinds.
#include <cairo.h>
#include <functional>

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
// Runs draw into a group of device pixels and paints the result back with hard edges:
// pixels at least half covered (any coverage when anyCoverage) become opaque, the rest clear.
void drawThresholded(cairo_t* cr, bool anyCoverage, const std::function<void(cairo_t*)>& draw);

} // namespace platform::vector
