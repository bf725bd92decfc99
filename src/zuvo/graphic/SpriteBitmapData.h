// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A display object rasterised into a bitmap at a chosen scale, remembering where the
// source's origin lay: CenterX, CenterY are the source's bounds origin × Scale (not
// rounded), so the display it gives back puts the picture where the source had it.
#include <memory>

#include "platform/vector/Bitmap.h"
#include "platform/vector/Node.h"

namespace zuvo {

class SpriteBitmapData {
public:
    static constexpr const char* TYPE_NAME = "SpriteBitmapData";

    // The source's content (its own transform left out) drawn at scale, smoothed. A source
    // that draws nothing, or whose bitmap would be over the size limits (logged), gives a
    // 1 × 1 transparent bitmap.
    explicit SpriteBitmapData(const platform::vector::Node& source, double scale = 1, bool transparent = true);

    std::shared_ptr<const platform::Bitmap> Bitmap;
    double Scale = 1;
    double CenterX = 0, CenterY = 0;

    // A bitmap display; with originalSize scaled by 1 / Scale. When the centre is not 0 the
    // bitmap sits in a container whose origin is the source's origin.
    std::shared_ptr<platform::vector::Node> toDisplayObject(bool smooth = true, bool originalSize = true) const;
};

} // namespace zuvo
