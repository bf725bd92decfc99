// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small value types shared by the GPU wrapper.
namespace platform::gpu {

enum class BlendFactor { Zero, One, SourceAlpha, OneMinusSourceAlpha, DestinationAlpha, OneMinusDestinationAlpha };

// Which faces are culled. Front faces are triangles whose corners run clockwise on screen.
enum class Face { None, Back, Front, FrontAndBack };

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

} // namespace platform::gpu
