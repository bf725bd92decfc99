// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The grey dashed silhouette of a picture, drawn in the picture's own 512-unit coordinates:
// the outline filled and thickly stroked in light grey, with darker dashes along it.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "kiwabi/outline/BitmapTracer.h"

namespace platform::vector {
class Shape;
}

namespace kiwabi {

class OutlineShape {
public:
    static constexpr double SEGMENT_LEN = 8;
    static constexpr std::uint32_t BODY_COLOR = 0xEEEEEE;
    static constexpr double BODY_LINE_WIDTH = 20;
    static constexpr std::uint32_t DASH_COLOR = 0x9F918E;
    static constexpr double DASH_WIDTH = 10;

    // The silhouette of the picture's outline (spacing 8); an empty drawing when the
    // picture has no solid part.
    static std::shared_ptr<platform::vector::Shape> makeOutlineShape(const platform::Bitmap& source);
    static std::shared_ptr<platform::vector::Shape> makeOutlineShape(const platform::vector::Node& source);
    // The silhouette of outline points already found.
    static std::shared_ptr<platform::vector::Shape> fromOutline(const std::optional<BitmapTracer::Outline>& outline);
};

} // namespace kiwabi
