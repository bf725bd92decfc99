// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// SVG to vector picture: the document is drawn by the vector layer's SVG renderer into
// Cairo's SVG writer, which gives every shape back as a plain path (M, L, C, Z in user
// units) with a solid or gradient fill and a stroke; those paths become drawing commands.
// What a picture cannot hold (clipping, masks, filters, embedded bitmaps) is left out and
// counted in `skipped`.
#include <memory>
#include <string>
#include <string_view>

#include "zuvo/graphic/ImageData.h"

namespace zuvo {

class ImageDataSvg {
public:
    struct Report {
        int paths = 0;   // shapes kept
        int skipped = 0; // elements left out
    };
    // None, logged, when the SVG does not parse.
    static std::shared_ptr<ImageData> fromSvg(std::string_view svg, Report* report = nullptr);
};

} // namespace zuvo
