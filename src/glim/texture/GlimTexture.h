// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A named rectangle on a texture page, in page pixels, with its size and registration offset
// in logical units; a nine-slice texture also has its stretchable centre and nine parts.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "glim/display/Rectangle.h"
#include "glim/texture/TextureSource.h"
#include "platform/vector/TextFormat.h"

namespace glim {

class GlimTexturePage;

class GlimTexture {
public:
    // Geometry from a rectangle in source units of the page; sliceRect (source units, relative
    // to the texture's corner) makes the nine parts and is turned into logical units in place.
    GlimTexture(GlimTexturePage* page, unsigned x, unsigned y, unsigned width, unsigned height, int offsetX,
                int offsetY, std::optional<Rectangle>* sliceRect = nullptr);

    GlimTexturePage* Page; // kept alive by whoever holds this texture (see GlimTexturePage::get)
    int TriangleIndex = 0;
    int PixelX = 0, PixelY = 0, PixelWidth = 0, PixelHeight = 0;
    std::uint32_t Width = 0, Height = 0;
    int OffsetX = 0, OffsetY = 0;
    double MinU = 0, MinV = 0, MaxU = 0, MaxV = 0;
    std::optional<Rectangle> SliceRect;
    // Where its pixels are all fully opaque: a box in page pixels (x0, y0, x1, y1, ends
    // excluded) found when the pixels were last uploaded; none when not known or too small.
    std::optional<std::array<int, 4>> OpaqueCore;
    // A convex polygon in page pixels (at most MAX_OUTLINE corners, turning the way the quad's
    // corners do) outside which its pixels add nothing, even filtered and minified: what a
    // small sprite may be drawn as in place of its quad. Empty when not known or not worth it;
    // OutlineVersion counts its changes.
    static constexpr std::size_t MAX_OUTLINE = 8;
    std::vector<std::array<float, 2>> Outline;
    unsigned OutlineVersion = 0;
    std::optional<std::array<std::shared_ptr<GlimTexture>, 9>> SliceTextures;

    // A page of its own holding one texture "texture" covering bounds.
    static std::shared_ptr<GlimTexture> fromAnything(const TextureSource& source, const Rectangle& bounds,
                                                     bool transparent = true, double pixelDensity = 1, int offsetX = 0,
                                                     int offsetY = 0,
                                                     std::optional<std::string> quality = std::nullopt);
    // The object drawn in its own coordinates: bounds default to its own bounds, every side moves
    // out by padding; the page holds premultiplied colour.
    static std::shared_ptr<GlimTexture> fromDisplayObject(const std::shared_ptr<platform::vector::Node>& object,
                                                          std::optional<Rectangle> bounds = std::nullopt,
                                                          double padding = 0,
                                                          std::optional<std::string> quality = std::nullopt);
    static std::shared_ptr<GlimTexture> fromText(const std::string& text, const platform::vector::TextFormat& format);
};

} // namespace glim
