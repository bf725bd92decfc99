// SPDX-License-Identifier: GPL-3.0-or-later
// Page and texture geometry: pure arithmetic, no GPU needed until a page is bound.
#include <gtest/gtest.h>

#include <cmath>

#include "glim/display/GlimProgram.h"
#include "glim/texture/GlimTexture.h"
#include "glim/texture/GlimTexturePage.h"
#include "glim/texture/GlimUtils.h"
#include "platform/vector/Group.h"
#include "platform/vector/Shape.h"
#include "zuvo/Console.h"

using namespace glim;

namespace {

// Checks how pages turn source bounds and densities into pixel sizes, texture rectangles and
// coordinates, then how sources become bitmaps and atlases, and which program a colour transform
// selects. The screen density is a global that a page reads when it is created, so tests set it
// before calling create. This guard sets it for one scope and puts back 1, not the earlier value,
// so guards don't nest. The log hook is shared in the same way and has to be cleared by the test
// that sets it.
struct DensityGuard {
    explicit DensityGuard(double d) { GlimUtils::ScreenPixelDensity = d; }
    ~DensityGuard() { GlimUtils::ScreenPixelDensity = 1; }
};

std::shared_ptr<platform::Bitmap> bitmap(int w, int h) {
    return std::make_shared<platform::Bitmap>(w, h);
}

// Zero and negative sizes still give a side of 1; 1025 goes up to 2048, and 5000 stays at that
// cap.
TEST(GlimUtils, NextPowerOfTwoTruncatesAndCaps) {
    struct {
        double in;
        unsigned out;
    } cases[] = {{0, 1},       {1, 1},       {3, 4},  {1024, 1024},  {1025, 2048},
                 {5000, 2048}, {100.9, 128}, {-5, 1}, {2048.7, 2048}};
    for (auto& c : cases) EXPECT_EQ(GlimUtils::getNextPowerOfTwo(c.in), c.out) << c.in;
}

// Rounds up to the next halving of 1, so 0.3 gives 0.5 and 0.51 gives 1. Exact halvings stay,
// anything above 1 gives 1, and zero or less gives 0.
TEST(GlimUtils, EvenDivisor) {
    struct {
        double in, out;
    } cases[] = {{-1, 0}, {0, 0}, {0.3, 0.5}, {0.5, 0.5}, {0.51, 1}, {0.2, 0.25}, {0.125, 0.125}, {1, 1}, {3, 1}};
    for (auto& c : cases) EXPECT_EQ(GlimUtils::evenDivisor(c.in), c.out) << c.in;
}

TEST(GlimUtils, ColorToVecAndTransformRect) {
    std::array<double, 4> v{};
    // The highest byte lands in v[0] and the lowest in v[3], each divided by 255.
    GlimUtils::colorToVec(0xFF800040, v);
    EXPECT_DOUBLE_EQ(v[0], 1);
    EXPECT_DOUBLE_EQ(v[1], 128 / 255.0);
    EXPECT_DOUBLE_EQ(v[2], 0);
    EXPECT_DOUBLE_EQ(v[3], 64 / 255.0);
    // The right-hand matrix applies first: the turn takes x to -20..0 and y to 0..10, then the
    // shift by 5 makes x -15..5.
    Rectangle r =
        GlimUtils::transformRect(Matrix3D::translation(5, 0) * Matrix3D::rotationDegrees(90), Rectangle{0, 0, 10, 20});
    EXPECT_EQ(r, (Rectangle{-15, 0, 20, 10}));
}

TEST(TexturePage, ScaleModes) {
    struct {
        double screen, sourceDensity;
        unsigned mode;
        double expected;
    } cases[] = {
        {2, 1, GlimTexturePage::SCALE_ANY, 1},       {0.5, 1, GlimTexturePage::SCALE_ANY, 0.5},
        {0.3, 1, GlimTexturePage::SCALE_ANY, 0.3},   {0.3, 1, GlimTexturePage::SCALE_EVEN, 0.5},
        {0.2, 1, GlimTexturePage::SCALE_EVEN, 0.25}, {0.4, 1, GlimTexturePage::SCALE_HALF, 0.5},
        {0.6, 1, GlimTexturePage::SCALE_HALF, 1},    {0.3, 1, GlimTexturePage::SCALE_NONE, 1},
        {1, 2, GlimTexturePage::SCALE_ANY, 0.5},     {0.3, 1, GlimTexturePage::SCALE_PRESCALED, 0.75},
    };
    // The starting ratio is screen density over source density. ANY uses it up to 1, EVEN rounds
    // it up to a halving of 1, HALF gives 0.5 for 0.4 but 1 for 0.6, NONE ignores it, and
    // PRESCALED takes the last argument, 0.75, as it is.
    for (auto& c : cases) {
        DensityGuard g(c.screen);
        auto page =
            GlimTexturePage::create(bitmap(4, 4), Rectangle{0, 0, 4, 4}, true, c.sourceDensity, nullptr, c.mode, 0.75);
        EXPECT_DOUBLE_EQ(page->PixelScalar, c.expected) << c.screen << " mode " << c.mode;
    }
}

TEST(TexturePage, SizeIsPowerOfTwoPerSideCappedAt2048) {
    DensityGuard g(0.5);
    // Scaling comes before rounding: 300 × 0.5 = 150 goes up to 256, and 200 × 0.5 = 100 to 128.
    auto page = GlimTexturePage::create(bitmap(300, 200), Rectangle{0, 0, 300, 200}, true, 1);
    EXPECT_EQ(page->PixelWidth, 256u);
    EXPECT_EQ(page->PixelHeight, 128u);
    GlimUtils::ScreenPixelDensity = 1;
    // The size follows the bounds, not the 8 × 8 bitmap.
    auto wide = GlimTexturePage::create(bitmap(8, 8), Rectangle{0, 0, 3000, 10}, true, 1);
    EXPECT_EQ(wide->PixelWidth, 2048u);
    EXPECT_EQ(wide->PixelHeight, 16u);
}

TEST(TexturePage, TextureGeometry) {
    DensityGuard g(0.5);
    auto page = GlimTexturePage::create(bitmap(64, 64), Rectangle{0, 0, 64, 64}, true, 1);
    auto t = page->add("t", 10, 10, 31, 31, -7, 3);
    EXPECT_EQ(t->PixelX, 5);
    EXPECT_EQ(t->PixelWidth, 16); // ceil(41 × 0.5) − 5
    EXPECT_EQ(t->PixelY, 5);
    // The logical width comes back from the rounded pixels, 16 / 0.5 = 32, so it can exceed the 31
    // asked for.
    EXPECT_EQ(t->Width, 32u);
    EXPECT_EQ(t->OffsetX, -7);
    EXPECT_EQ(t->OffsetY, 3);
    // U is measured against the page's 64 × 0.5 = 32 pixels.
    EXPECT_DOUBLE_EQ(t->MinU, 5.0 / 32);
    EXPECT_DOUBLE_EQ(t->MaxU, 21.0 / 32);
    EXPECT_EQ(t->TriangleIndex, 0);
    auto u = page->add("u", 0, 0, 8, 8);
    // Each texture added takes the next six places, so the index is its position on the page times
    // 6.
    EXPECT_EQ(u->TriangleIndex, 6);
    EXPECT_EQ(page->Capacity, 2);

    // Source density 2: logical sizes and offsets halve, offsets truncated toward zero.
    auto dense = GlimTexturePage::create(bitmap(64, 64), Rectangle{0, 0, 64, 64}, true, 2);
    auto d = dense->add("d", 0, 0, 33, 20, -5, 5);
    EXPECT_DOUBLE_EQ(dense->PixelScalar, 0.25);
    // 33 × 0.25 = 8.25 pixels, rounded up so that the edge isn't lost.
    EXPECT_EQ(d->PixelWidth, 9);
    EXPECT_EQ(d->Width, 18u); // 9 / 0.25 / 2
    EXPECT_EQ(d->OffsetX, -2);
    EXPECT_EQ(d->OffsetY, 2);
}

TEST(TexturePage, NineSliceParts) {
    auto page = GlimTexturePage::create(bitmap(64, 64), Rectangle{0, 0, 64, 64}, true, 2);
    GlimUtils::ScreenPixelDensity = 2; // scalar 1 at source density 2
    page = GlimTexturePage::create(bitmap(64, 64), Rectangle{0, 0, 64, 64}, true, 2);
    // The page keeps the scalar it was created with: the part added below still lands at pixel 2,
    // although the density is already back to 1.
    GlimUtils::ScreenPixelDensity = 1;
    auto t = page->add("panel", 2, 4, 60, 50, 0, 0, Rectangle{10, 12, 30, 21});
    ASSERT_TRUE(t->SliceTextures);
    ASSERT_TRUE(t->SliceRect);
    EXPECT_EQ(*t->SliceRect, (Rectangle{5, 6, 15, 10})); // floor(value / 2)
    // The whole panel counts as a texture beside its nine slices and comes first, which is why
    // slice 4 has index 5 × 6.
    EXPECT_EQ(page->NumTextures, 10u);
    EXPECT_EQ(page->Capacity, 10);
    auto& s = *t->SliceTextures;
    // Columns 2, 12, 42 wide 10, 30, 20; rows 4, 16, 37 high 12, 21, 17.
    EXPECT_EQ(s[0]->PixelX, 2);
    EXPECT_EQ(s[4]->PixelX, 12);
    EXPECT_EQ(s[8]->PixelX, 42);
    EXPECT_EQ(s[8]->PixelWidth, 20);
    EXPECT_EQ(s[3]->PixelY, 16);
    EXPECT_EQ(s[6]->PixelY, 37);
    EXPECT_EQ(s[6]->PixelHeight, 17);
    EXPECT_EQ(s[4]->TriangleIndex, 5 * 6);
    EXPECT_EQ(s[4]->OffsetX, 0);
    EXPECT_EQ(page->find("panel_slice4").get(), s[4].get());
    EXPECT_EQ(page->find("panel").get(), t.get());
}

TEST(TexturePage, LookupsAndLogLines) {
    std::vector<std::string> logs;
    // Keeps only the first line of each message, behind its level. The hook refers to a local
    // vector, so it must be cleared before the test returns.
    zuvo::Console::LogHook = [&](int level, const std::string& text) {
        logs.push_back(std::to_string(level) + ":" + text.substr(0, text.find('\n')));
    };
    auto page = GlimTexturePage::create(bitmap(8, 8), Rectangle{0, 0, 8, 8}, true, 1);
    page->add("a", 0, 0, 8, 8);
    EXPECT_EQ(page->find("b"), nullptr);
    EXPECT_TRUE(logs.empty());
    EXPECT_EQ(page->get("b"), nullptr);
    EXPECT_EQ(page->get("a")->Width, 8u);
    auto empty = GlimTexturePage::create(nullptr, Rectangle{0, 0, 8, 8}, true, 1);
    EXPECT_EQ(GlimTexture::fromAnything(nullptr, Rectangle{0, 0, 8, 8}), nullptr);
    EXPECT_EQ(GlimTexture::fromDisplayObject(nullptr), nullptr);
    EXPECT_EQ(GlimTexturePage::fromDisplayObject(nullptr), nullptr);
    bool called = false;
    GlimUtils::anythingToTextureBitmap(nullptr, Rectangle{0, 0, 8, 8}, true, 1, [&](auto b) {
        called = true;
        EXPECT_EQ(b, nullptr);
    });
    EXPECT_TRUE(called);
    called = false;
    GlimUtils::anythingToTextureBitmap(UnknownSource{"[object Sprite]"}, Rectangle{0, 0, 8, 8}, true, 1,
                                       [&](auto) { called = true; });
    EXPECT_FALSE(called); // an unknown source never reports
    zuvo::Console::LogHook = nullptr;
    std::vector<std::string> expected = {
        "1:Missing texture: b",
        "2:Tried to make texture page from null source",
        "2:Tried to make texture from null source",
        "2:Tried to make texture from null display object",
        "2:Tried to make texture page from null display object",
        "2:Tried to make bitmap from null source",
        "2:Texture with unknown source: [object Sprite]",
    };
    // One line per failing call, in call order: find stays silent where get logs, and a null
    // source is reported once, not again by a deeper step.
    EXPECT_EQ(logs, expected);
}

TEST(TexturePage, BitmapSourcesStayTheCallers) {
    auto exact = bitmap(512, 512);
    std::shared_ptr<platform::Bitmap> got;
    GlimUtils::anythingToTextureBitmap(exact, Rectangle{0, 0, 512, 512}, true, 1, [&](auto b) { got = b; });
    EXPECT_EQ(got, exact); // uploaded as it is
    auto odd = std::make_shared<platform::Bitmap>(500, 500, true, 0xFF112233);
    // 500 isn't a power of two, so the pixels are copied onto a new 512 × 512 bitmap whose spare
    // edge stays transparent.
    GlimUtils::anythingToTextureBitmap(odd, Rectangle{0, 0, 500, 500}, true, 1, [&](auto b) { got = b; });
    ASSERT_NE(got, odd);
    EXPECT_EQ(got->width(), 512);
    EXPECT_EQ(got->getPixel(499, 499), 0xFF112233u);
    EXPECT_EQ(got->getPixel(505, 505), 0u);
    EXPECT_EQ(odd->getPixel(10, 10), 0xFF112233u); // still the caller's, untouched

    // Wider than 2048 page pixels: cut at 2048.
    auto wide = std::make_shared<platform::Bitmap>(3000, 4, true, 0xFF0000FF);
    wide->fillRect(2040, 0, 960, 4, 0xFFFF0000);
    GlimUtils::anythingToTextureBitmap(wide, Rectangle{0, 0, 3000, 4}, true, 1, [&](auto b) { got = b; });
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->width(), 2048);
    // Tells cutting from shrinking: squeezed into 2048 pixels, the red would start near 1393 and
    // cover this blue pixel.
    EXPECT_EQ(got->getPixel(2030, 1), 0xFF0000FFu);
    EXPECT_EQ(got->getPixel(2047, 1), 0xFFFF0000u);
}

TEST(TexturePage, AtlasFromVectorGroup) {
    auto group = platform::vector::Group::create();
    auto a = platform::vector::Shape::create("star");
    a->graphics().beginFill(0xFF0000);
    a->graphics().drawRect(-10, -10, 20.5, 10);
    a->setX(100);
    a->setY(50);
    group->addChild(a);
    auto b = platform::vector::Shape::create("dot");
    b->graphics().beginFill(0x00FF00);
    b->graphics().drawCircle(0, 0, 8);
    b->setX(20);
    b->setY(20);
    group->addChild(b);
    auto page = GlimTexturePage::fromDisplayObject(group, true, std::string("low"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->SourceQuality, "low");
    // The bounds run from the group's origin to the far edges of the art, 100 + 10.5 and 50,
    // though no art starts at 0.
    EXPECT_EQ(page->SourceBounds, (Rectangle{0, 0, 110.5, 50}));
    auto star = page->find("star");
    ASSERT_NE(star, nullptr);
    // The star covers x 90 to 110.5 in the group. One unit of margin puts the cut at 89 with width
    // ceil(20.5) + 2 = 23, and the offset is the cut less the star's own position, 89 - 100 = -11.
    EXPECT_EQ(star->PixelX, 89);
    EXPECT_EQ(star->PixelY, 39);
    EXPECT_EQ(star->PixelWidth, 23);
    EXPECT_EQ(star->PixelHeight, 12);
    EXPECT_EQ(star->OffsetX, -11);
    EXPECT_EQ(star->OffsetY, -11);
    auto dot = page->find("dot");
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(dot->OffsetX, -9);
    EXPECT_EQ(dot->Width, 18u);

    // The pixels come from the art drawn in the group's own coordinates.
    std::shared_ptr<platform::Bitmap> got;
    GlimUtils::anythingToTextureBitmap(page->TextureSource_, page->SourceBounds, true, 1, [&](auto bmp) { got = bmp; });
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->width(), 128);
    EXPECT_EQ(got->getPixel(95, 45), 0xFFFF0000u);
    EXPECT_EQ(got->getPixel(20, 20), 0xFF00FF00u);
    EXPECT_EQ(got->getPixel(60, 20), 0u);
}

TEST(TexturePage, AtlasFromFactoryMakesFreshArt) {
    int made = 0;
    TextureFactory factory = [&made]() -> TextureSource {
        ++made;
        auto g = platform::vector::Group::create();
        auto s = platform::vector::Shape::create("box");
        s->graphics().beginFill(0x0000FF);
        s->graphics().drawRect(0, 0, 10, 10);
        g->addChild(s);
        return g;
    };
    auto page = GlimTexturePage::fromDisplayObject(factory);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(made, 1);
    ASSERT_NE(page->find("box"), nullptr);
    // The page keeps the factory as its source, so making the bitmap calls it a second time; the
    // lookup above did not.
    GlimUtils::anythingToTextureBitmap(page->TextureSource_, page->SourceBounds, true, 1, [](auto) {});
    EXPECT_EQ(made, 2);
}

TEST(GlimProgram, ChoiceFollowsPremultipliedVectors) {
    using V = std::array<double, 4>;
    struct {
        V mult, add;
        GlimProgram::Kind kind;
    } cases[] = {
        {{1, 1, 1, 1}, {0, 0, 0, 0}, GlimProgram::Textured},
        {{0.5, 0.5, 0.5, 0.5}, {0, 0, 0, 0}, GlimProgram::TexturedMult}, // alpha 0.5, no tint
        {{1, 1, 1, 1}, {0.2, 0, 0, 0}, GlimProgram::TexturedAdd},        // highlight at alpha 1
        {{0.5, 0.5, 0.5, 0.5}, {0.1, 0, 0, 0}, GlimProgram::TexturedMultAdd},
        {{1, 1, 1, 0.999}, {0, 0, 0, 0}, GlimProgram::TexturedMult},
        {{1, 1, 1, 1}, {0, 0, 0, -0.0}, GlimProgram::Textured},
    };
    // The choice rests on whether any multiplier differs from 1 and any addend from 0.
    // Premultiplying spreads alpha 0.5 over all four multipliers, 0.999 in a single one is enough,
    // and -0.0 counts as zero.
    for (auto& c : cases) EXPECT_EQ(GlimProgram::chooseTextured(c.mult, c.add), c.kind);
}

} // namespace
