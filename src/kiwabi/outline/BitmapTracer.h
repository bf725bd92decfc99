// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The outline of a picture: the outer edge of its first solid region, walked clockwise on
// the screen, as points spaced along the edge. Pictures are 512 units square; the walk runs
// on a coverage grid of 256 x 256 cells, one cell per 2 x 2 units.
#include <cstdint>
#include <optional>
#include <vector>

namespace platform {
class Bitmap;
}
namespace platform::vector {
class Node;
}

namespace kiwabi {

class BitmapTracer {
public:
    static constexpr int GRID_SIZE = 256;
    static constexpr int PICTURE_SIZE = 512;
    static constexpr std::uint8_t SOLID = 128; // a cell at this coverage or more is solid

    // Coverage 0…255 per cell, row by row (index y * 256 + x).
    using Grid = std::vector<std::uint8_t>;
    // x0, y0, x1, y1, … in picture units (even numbers 0…510).
    using Outline = std::vector<double>;

    // A bitmap covering the picture's 512-unit square (any size; 512 x 512 is one pixel a unit).
    static Grid coverageGrid(const platform::Bitmap& picture);
    // A drawing in its own 512-unit coordinates.
    static Grid coverageGrid(const platform::vector::Node& picture);

    // segmentLen is the spacing of the points along the edge, in cells. None when the
    // picture has no solid cell; a lone solid cell gives its point alone.
    static std::optional<Outline> findOutline(const Grid& grid, double segmentLen);
    static std::optional<Outline> findOutline(const platform::Bitmap& picture, double segmentLen);
    static std::optional<Outline> findOutline(const platform::vector::Node& picture, double segmentLen);
};

} // namespace kiwabi
