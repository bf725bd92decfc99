// SPDX-License-Identifier: GPL-3.0-or-later
// Bitmaps: premultiplied storage behind unpremultiplied pixel access, opaque bitmaps,
// rectangle copies, transformed drawing (exact quarter turns and mirrors), size limits.
#include <gtest/gtest.h>

#include <cairo.h>

#include "platform/Error.h"
#include "platform/vector/Bitmap.h"

using namespace platform;

namespace {
// A w × h bitmap whose pixel (x, y) holds a colour naming its place.
Bitmap numbered(int w, int h) {
    Bitmap b(w, h, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.setPixel(x, y, 0xFF000000u | uint32_t(x * 40) << 16 | uint32_t(y * 40) << 8);
    return b;
}
} // namespace

TEST(Bitmap, PixelsAreStoredPremultiplied) {
    Bitmap b(4, 4);
    EXPECT_TRUE(b.transparent());
    EXPECT_EQ(b.getPixel(1, 1), 0u);
    b.setPixel(1, 1, 0x80FF0000);
    EXPECT_EQ(b.getPremultiplied(1, 1), 0x80800000u);
    EXPECT_EQ(b.getPixel(1, 1), 0x80FF0000u);
    b.setPixel(2, 2, 0x00FFFFFF); // clear is clear, whatever its colour
    EXPECT_EQ(b.getPixel(2, 2), 0u);
    // outside: reads 0, writes ignored
    b.setPixel(-1, 0, 0xFFFFFFFF);
    b.setPixel(4, 0, 0xFFFFFFFF);
    EXPECT_EQ(b.getPixel(4, 0), 0u);

    Bitmap opaque(3, 3, false, 0x00336699);
    EXPECT_EQ(opaque.getPixel(0, 0), 0xFF336699u);
    opaque.setPixel(1, 1, 0x10FFFFFF);
    EXPECT_EQ(opaque.getPixel(1, 1), 0xFFFFFFFFu);
}

TEST(Bitmap, FillAndCopyAreClipped) {
    Bitmap b(10, 10);
    b.fillRect(-5, -5, 8, 8, 0xFF00FF00);
    EXPECT_EQ(b.getPixel(2, 2), 0xFF00FF00u);
    EXPECT_EQ(b.getPixel(3, 3), 0u);
    b.fillRect(8, 8, 1 << 30, 1 << 30, 0xFF0000FF); // no overflow on huge sizes
    EXPECT_EQ(b.getPixel(9, 9), 0xFF0000FFu);

    Bitmap src = numbered(4, 4);
    Bitmap dst(6, 6);
    // the source rectangle starts one column left of the source: that column is empty, so
    // source column 0 lands at 5; the destination clips the rest
    dst.copyPixels(src, -1, 0, 4, 4, 4, 4);
    EXPECT_EQ(dst.getPixel(4, 4), 0u);
    EXPECT_EQ(dst.getPixel(5, 4), src.getPixel(0, 0));
    EXPECT_EQ(dst.getPixel(5, 5), src.getPixel(0, 1));
    EXPECT_EQ(dst.getPixel(3, 3), 0u);

    // overlapping copy within one bitmap moves rows intact
    Bitmap self = numbered(4, 4);
    Bitmap before = self;
    self.copyPixels(self, 0, 0, 4, 3, 0, 1);
    for (int y = 1; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(self.getPixel(x, y), before.getPixel(x, y - 1));
}

TEST(Bitmap, QuarterTurnsAndMirrorsAreExact) {
    const int W = 5, H = 3;
    Bitmap src = numbered(W, H);
    struct Case {
        const char* name;
        Matrix m;
        int outW, outH;
        // where input (x, y) lands
        std::pair<int, int> (*at)(int x, int y);
    } cases[] = {
        {"quarter turn clockwise", Matrix{0, 1, -1, 0, H, 0}, H, W, [](int x, int y) { return std::pair{H - 1 - y, x}; }},
        {"half turn", Matrix{-1, 0, 0, -1, W, H}, W, H, [](int x, int y) { return std::pair{W - 1 - x, H - 1 - y}; }},
        {"mirror", Matrix{-1, 0, 0, 1, W, 0}, W, H, [](int x, int y) { return std::pair{W - 1 - x, y}; }},
        {"transpose", Matrix{0, 1, 1, 0, 0, 0}, H, W, [](int x, int y) { return std::pair{y, x}; }},
    };
    for (auto& c : cases) {
        Bitmap out(c.outW, c.outH, false);
        out.draw(src, c.m, false);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                auto [ox, oy] = c.at(x, y);
                EXPECT_EQ(out.getPixel(ox, oy), src.getPixel(x, y)) << c.name << " " << x << "," << y;
            }
    }
}

TEST(Bitmap, DrawingBlendsFiltersAndScalesAlpha) {
    Bitmap dot(2, 1);
    dot.setPixel(0, 0, 0xFFFF0000);
    dot.setPixel(1, 0, 0xFF0000FF);
    Bitmap sharp(8, 2, false, 0xFFFFFFFF), smooth(8, 2, false, 0xFFFFFFFF);
    sharp.draw(dot, Matrix::scaling(4, 2), false);
    smooth.draw(dot, Matrix::scaling(4, 2), true);
    EXPECT_EQ(sharp.getPixel(3, 0), 0xFFFF0000u);
    EXPECT_EQ(sharp.getPixel(4, 0), 0xFF0000FFu);
    uint32_t mid = smooth.getPixel(4, 0);
    EXPECT_GT((mid >> 16) & 255, 40u); // red and blue mixed at the seam
    EXPECT_GT(mid & 255, 40u);

    Bitmap half(2, 1, true);
    half.draw(dot, Matrix{}, false, 0.5);
    EXPECT_NEAR(int(half.getPixel(0, 0) >> 24), 128, 1);
    EXPECT_EQ(half.getPixel(0, 0) & 0xFFFFFF, 0xFF0000u);
    // drawing a bitmap into itself reads the old pixels
    Bitmap self = numbered(4, 1);
    Bitmap before = self;
    self.draw(self, Matrix::translation(1, 0), false);
    EXPECT_EQ(self.getPixel(1, 0), before.getPixel(0, 0));
    EXPECT_EQ(self.getPixel(3, 0), before.getPixel(2, 0));
}

TEST(Bitmap, SizesOverTheLimitsAreRefused) {
    EXPECT_TRUE(Bitmap::sizeAllowed(8192, 8192));
    EXPECT_FALSE(Bitmap::sizeAllowed(8193, 1));
    EXPECT_FALSE(Bitmap::sizeAllowed(0, 10));
    EXPECT_FALSE(Bitmap::sizeAllowed(-1, -1));
    EXPECT_FALSE(Bitmap::sizeAllowed(1ll << 40, 1));
    EXPECT_THROW(Bitmap(0, 5), ArgumentError);
    EXPECT_THROW(Bitmap(9000, 9000), ArgumentError);

    // a Cairo surface round trip keeps the pixels
    Bitmap b = numbered(3, 2);
    cairo_surface_t* s = b.cairoSurface();
    Bitmap copy = Bitmap::fromCairoSurface(s);
    cairo_surface_destroy(s);
    EXPECT_EQ(copy.getPixel(2, 1), b.getPixel(2, 1));
    EXPECT_EQ(copy.width(), 3);
}
