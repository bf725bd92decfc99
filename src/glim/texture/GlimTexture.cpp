// SPDX-License-Identifier: GPL-3.0-or-later
#include "glim/texture/GlimTexture.h"

#include <cmath>

#include "glim/texture/GlimTexturePage.h"
#include "platform/vector/TextField.h"
#include "zuvo/Console.h"

namespace glim {

// Turns a rectangle given in a page's source units into page pixels, logical size and texture
// coordinates, and offers ways to get a texture on a page of its own. The text route passes
// through the display object route, which settles the bounds and hands over to the general one;
// that creates the page and adds a single texture. The constructor reads the page's scale, density
// and pixel size, so these must be set before it runs.
GlimTexture::GlimTexture(GlimTexturePage* page, unsigned x, unsigned y, unsigned width, unsigned height, int offsetX,
                         int offsetY, std::optional<Rectangle>* sliceRect)
    : Page(page) {
    double p = page->PixelScalar, d = page->SourcePixelDensity;
    PixelX = int(std::floor(x * p));
    PixelY = int(std::floor(y * p));
    // The start rounds down and the end rounds up, so partly covered pixels are included: at p =
    // 0.5, x = 3 and width = 5 run from 1.5 to 4, giving PixelX 1 and PixelWidth 3.
    PixelWidth = int(std::ceil((double(x) + width) * p)) - PixelX;
    PixelHeight = int(std::ceil((double(y) + height) * p)) - PixelY;
    Width = std::uint32_t(PixelWidth / p / d);
    Height = std::uint32_t(PixelHeight / p / d);
    OffsetX = int(std::trunc(offsetX / d));
    OffsetY = int(std::trunc(offsetY / d));
    MinU = double(PixelX) / page->PixelWidth;
    MinV = double(PixelY) / page->PixelHeight;
    MaxU = double(PixelX + PixelWidth) / page->PixelWidth;
    MaxV = double(PixelY + PixelHeight) / page->PixelHeight;
    if (sliceRect && *sliceRect) {
        Rectangle& s = **sliceRect;
        double cols[3] = {double(x), x + s.x, x + s.right()};
        // With x = 10, width = 20 and a centre from 4 to 12, the columns start at 10, 14 and 22
        // and are 4, 8 and 8 wide.
        double widths[3] = {s.x, s.width, width - s.right()};
        double rows[3] = {double(y), y + s.y, y + s.bottom()};
        double heights[3] = {s.y, s.height, height - s.bottom()};
        SliceTextures.emplace();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                (*SliceTextures)[r * 3 + c] = std::make_shared<GlimTexture>(
                    page, unsigned(std::max(0.0, cols[c])), unsigned(std::max(0.0, rows[r])),
                    unsigned(std::max(0.0, widths[c])), unsigned(std::max(0.0, heights[r])), 0, 0);
        // The parts above were cut in source units, so the centre may be converted only after
        // them.
        s.x = std::floor(s.x / d);
        s.y = std::floor(s.y / d);
        s.width = std::floor(s.width / d);
        s.height = std::floor(s.height / d);
        SliceRect = s;
    }
}

std::shared_ptr<GlimTexture> GlimTexture::fromAnything(const TextureSource& source, const Rectangle& bounds,
                                                       bool transparent, double pixelDensity, int offsetX, int offsetY,
                                                       std::optional<std::string> quality) {
    if (source.isNone()) {
        zuvo::Console::error("Tried to make texture from null source");
        return nullptr;
    }
    auto page = GlimTexturePage::create(source, bounds, transparent, pixelDensity);
    page->SourceQuality = quality ? *quality : GlimUtils::DefaultRenderQuality;
    // The handle that add returns shares the page's ownership, which keeps the page alive once
    // this local pointer is gone.
    return page->add("texture", 0, 0, unsigned(bounds.width), unsigned(bounds.height), int(bounds.left()) + offsetX,
                     int(bounds.top()) + offsetY);
}

std::shared_ptr<GlimTexture> GlimTexture::fromDisplayObject(const std::shared_ptr<platform::vector::Node>& object,
                                                            std::optional<Rectangle> bounds, double padding,
                                                            std::optional<std::string> quality) {
    if (!object) {
        zuvo::Console::error("Tried to make texture from null display object");
        return nullptr;
    }
    Rectangle b;
    if (bounds) {
        b = *bounds;
    } else {
        auto own = object->getBounds(object.get());
        b = Rectangle{own.x, own.y, own.width, own.height};
    }
    b = Rectangle::fromEdges(b.left() - padding, b.top() - padding, b.right() + padding, b.bottom() + padding);
    auto texture = fromAnything(object, b, true, 1, 0, 0, quality);
    if (texture) texture->Page->setPremultiplied(true);
    return texture;
}

std::shared_ptr<GlimTexture> GlimTexture::fromText(const std::string& text,
                                                   const platform::vector::TextFormat& format) {
    return fromDisplayObject(GlimUtils::textToDisplayObject(text, format));
}

} // namespace glim
