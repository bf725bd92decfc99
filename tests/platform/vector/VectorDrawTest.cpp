// SPDX-License-Identifier: GPL-3.0-or-later
// Pixels of shapes, groups, masks and colour transforms drawn into bitmaps.
#include <gtest/gtest.h>

#include "platform/Error.h"
#include "platform/vector/Draw.h"
#include "platform/vector/Group.h"
#include "platform/vector/Shape.h"

using namespace platform;
using namespace platform::vector;

namespace {
// Drops the alpha byte, so the radial gradient checks below compare colour alone; `& 255` on the
// result then reads the blue channel.
uint32_t rgb(const Bitmap& b, int x, int y) { return b.getPixel(x, y) & 0xFFFFFF; }
int alphaAt(const Bitmap& b, int x, int y) { return int(b.getPixel(x, y) >> 24); }
} // namespace

// The point (20, 20) lies inside both rectangles. EvenOdd counts two crossings, an even number,
// and leaves a hole; NonZero adds two turns in the same direction to 2 and fills it.
TEST(VectorDraw, FillRulesDecideTheInnerSquare) {
    for (Winding w : {Winding::EvenOdd, Winding::NonZero}) {
        auto s = Shape::create();
        s->graphics().beginFill(0xFF0000, 1, w);
        s->graphics().drawRect(0, 0, 40, 40);
        s->graphics().drawRect(10, 10, 20, 20); // same direction as the outer one
        Bitmap b(40, 40);
        draw(*s, b);
        EXPECT_EQ(b.getPixel(5, 5), 0xFFFF0000u);
        EXPECT_EQ(alphaAt(b, 20, 20), w == Winding::EvenOdd ? 0 : 255);
    }
}

TEST(VectorDraw, StrokeCapsAndJoints) {
    struct Case {
        CapsStyle caps;
        bool endCovered; // a point 3 px past the line's end, on its axis
    } cases[] = {{CapsStyle::None, false}, {CapsStyle::Square, true}, {CapsStyle::Round, true}};
    for (auto c : cases) {
        auto s = Shape::create();
        // Ten pixels wide along y = 20, the stroke covers y 15 to 25. A square or round cap adds
        // half the width, 5, so it ends at x = 35 instead of 30.
        s->graphics().lineStyle(10, 0x0000FF, 1, c.caps);
        s->graphics().moveTo(10, 20);
        s->graphics().lineTo(30, 20);
        Bitmap b(40, 40);
        draw(*s, b);
        EXPECT_EQ(b.getPixel(20, 20), 0xFF0000FFu);
        // Two pixels below the stroke's lower edge at 25, so it stays empty whatever the cap.
        EXPECT_EQ(alphaAt(b, 20, 27), 0);
        EXPECT_EQ(alphaAt(b, 33, 20) > 200, c.endCovered) << int(c.caps);
    }
    // a sharp corner: the miter reaches beyond the corner, a bevel does not
    for (JointStyle j : {JointStyle::Miter, JointStyle::Bevel}) {
        auto s = Shape::create();
        // The outer edges meet at (35, 35). A right angle needs a miter ratio of about 1.41, well
        // under the limit of 10, so the miter is kept; the bevel cuts from (30, 35) to (35, 30)
        // and misses pixel (34, 34).
        s->graphics().lineStyle(10, 0x00FF00, 1, CapsStyle::None, j, 10);
        s->graphics().moveTo(10, 30);
        s->graphics().lineTo(30, 30);
        s->graphics().lineTo(30, 10);
        Bitmap b(40, 40);
        draw(*s, b);
        EXPECT_EQ(alphaAt(b, 34, 34) > 200, j == JointStyle::Miter);
    }
}

TEST(VectorDraw, GradientsRunBetweenTheirStops) {
    auto s = Shape::create();
    s->graphics().beginLinearGradientFill({{0, 0xFF0000}, {1, 0x0000FF}}, 0, 0, 100, 0);
    s->graphics().drawRect(0, 0, 100, 10);
    Bitmap b(100, 10);
    draw(*s, b);
    // Pixel centres sit at x + 0.5: at 2.5 of 100 red is still 97.5 % of 255, about 249, and blue
    // mirrors that at 97.5.
    EXPECT_GT((b.getPixel(2, 5) >> 16) & 255, 240u);
    EXPECT_GT(b.getPixel(97, 5) & 255, 240u);
    uint32_t mid = b.getPixel(50, 5);
    EXPECT_NEAR(int((mid >> 16) & 255), 127, 8);
    EXPECT_NEAR(int(mid & 255), 127, 8);

    auto r = Shape::create();
    r->graphics().beginRadialGradientFill({{0, 0xFFFFFF}, {1, 0x000000}}, 50, 50, 50, 50, 50);
    r->graphics().drawRect(0, 0, 100, 100);
    Bitmap rb(100, 100);
    draw(*r, rb);
    EXPECT_GT(rgb(rb, 50, 50) & 255, 245u);
    // This pixel's centre is about 49.5 from the middle of a radius of 50, so roughly 1 % of the
    // white is left, near 3.
    EXPECT_LT(rgb(rb, 99, 50) & 255, 10u);
    EXPECT_LT(rgb(rb, 2, 2) & 255, 10u); // padded beyond the radius
}

TEST(VectorDraw, LowQualityHasNoAntialiasing) {
    auto s = Shape::create();
    s->graphics().beginFill(0xFFFFFF);
    // The fractional radius makes the edge cut through pixels, which gives High something to
    // blend.
    s->graphics().drawCircle(20, 20, 15.3);
    for (Quality q : {Quality::Low, Quality::High}) {
        Bitmap b(40, 40);
        draw(*s, b, Matrix{}, true, q);
        int partial = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                int a = alphaAt(b, x, y);
                // Partly covered pixels are what antialiasing leaves; Low may give nothing but 0
                // or 255.
                if (a != 0 && a != 255) ++partial;
            }
        if (q == Quality::Low) EXPECT_EQ(partial, 0);
        else EXPECT_GT(partial, 20);
    }
}

TEST(VectorDraw, TransformsNestAndMove) {
    auto g = Group::create("outer");
    auto s = Shape::create("sq");
    s->graphics().beginFill(0x00FF00);
    s->graphics().drawRect(0, 0, 10, 10);
    g->addChild(s);
    s->setX(20);
    g->setScale(2); // the square covers 40…60 on both axes after the group
    Bitmap b(100, 100);
    draw(*g, b, Matrix::translation(5, 0));
    // Shifted by 5, the square spans x 45 to 65 and y 0 to 20. The three probes fall inside it,
    // just left of it and below it.
    EXPECT_EQ(b.getPixel(50, 10), 0xFF00FF00u);
    EXPECT_EQ(alphaAt(b, 44, 10), 0);
    EXPECT_EQ(alphaAt(b, 50, 25), 0);
    // a quarter turn clockwise maps (x, y) to (-y, x)
    Bitmap r(100, 100);
    // The earlier offset and scale are undone, so the rotation acts alone: the square lands on x
    // 40 to 50, y 50 to 60, and (55, 55), where it would be unturned, is empty.
    s->setX(0);
    g->setScale(1);
    g->setRotation(90);
    draw(*g, r, Matrix::translation(50, 50));
    EXPECT_EQ(r.getPixel(45, 55), 0xFF00FF00u);
    EXPECT_EQ(alphaAt(r, 55, 55), 0);
}

TEST(VectorDraw, MaskClipsToItsFilledArea) {
    auto root = Group::create();
    auto content = Shape::create();
    content->graphics().beginFill(0xFF0000);
    content->graphics().drawRect(0, 0, 50, 50);
    auto mask = Shape::create();
    // This alpha rounds to 0 in eight bits, so a mask working by painted opacity would hide
    // everything.
    mask->graphics().beginFill(0x000000, 0.0001); // the area counts, not the colour
    mask->graphics().drawRect(0, 0, 20, 20);
    mask->setX(10);
    root->addChild(content);
    root->addChild(mask);
    // With its own x of 10 the mask covers x 10 to 30, y 0 to 20; the probes below test inside it
    // and past its left, right and bottom edges.
    content->setMask(mask);
    Bitmap b(50, 50);
    draw(*root, b);
    EXPECT_EQ(alphaAt(b, 5, 5), 0);
    EXPECT_EQ(b.getPixel(15, 15) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(alphaAt(b, 35, 15), 0);
    EXPECT_EQ(alphaAt(b, 15, 25), 0);
    // bounds are the intersection
    Rect r = content->getBounds(root.get());
    EXPECT_NEAR(r.x, 10, 0.01);
    EXPECT_NEAR(r.width, 20, 0.01);
}

TEST(VectorDraw, ColorTransformMultipliesAndOffsets) {
    auto s = Shape::create();
    s->graphics().beginFill(0x80C040);
    s->graphics().drawRect(0, 0, 10, 10);
    ColorTransform zero;
    // The alpha multiplier keeps its default, so the silhouette stays opaque.
    zero.redMultiplier = zero.greenMultiplier = zero.blueMultiplier = 0; // a black silhouette
    s->setColorTransform(zero);
    Bitmap b(10, 10);
    draw(*s, b);
    EXPECT_EQ(b.getPixel(5, 5), 0xFF000000u);

    ColorTransform half;
    half.alphaMultiplier = 0.5;
    // Red becomes 0x80 + 255 = 383, which clamps to 255; green has no offset and must come back as
    // 0xC0 despite the halved alpha, give or take rounding.
    half.redOffset = 255;
    s->setColorTransform(half);
    Bitmap c(10, 10);
    draw(*s, c);
    uint32_t p = c.getPixel(5, 5);
    EXPECT_NEAR(int(p >> 24), 128, 2);
    EXPECT_NEAR(int((p >> 16) & 255), 255, 2);
    EXPECT_NEAR(int((p >> 8) & 255), 0xC0, 3);

    // Back to the default transform first, so that the zero alpha alone has to hide the square.
    s->setColorTransform({});
    s->setAlpha(0);
    Bitmap d(10, 10);
    draw(*s, d);
    EXPECT_EQ(alphaAt(d, 5, 5), 0);
}

TEST(VectorDraw, BoundsOfRotatedGroups) {
    auto g = Group::create();
    auto s = Shape::create();
    s->graphics().beginFill(0);
    s->graphics().drawRect(0, 0, 10, 20);
    g->addChild(s);
    Rect own = g->getBounds();
    EXPECT_EQ(own, (Rect{0, 0, 10, 20}));
    auto top = Group::create();
    top->addChild(g);
    g->setRotation(90);
    g->setX(100);
    Rect r = g->getBounds(top.get());
    // The turn maps the 10 x 20 box to x -20 to 0, y 0 to 10, and the offset of 100 moves it to x
    // 80 to 100: width and height swap. The tolerance allows for rounding in the rotation.
    EXPECT_NEAR(r.x, 80, 1e-6);
    EXPECT_NEAR(r.y, 0, 1e-6);
    EXPECT_NEAR(r.width, 20, 1e-6);
    EXPECT_NEAR(r.height, 10, 1e-6);
    // a stroke widens the box by half its width
    s->graphics().clear();
    s->graphics().lineStyle(4, 0, 1, CapsStyle::Square, JointStyle::Miter);
    s->graphics().drawRect(0, 0, 10, 10);
    // Width 4 adds 2 on each side: -2 to 12, so 14 across.
    EXPECT_EQ(s->getBounds(), (Rect{-2, -2, 14, 14}));
}

TEST(VectorDraw, GroupChildrenAndNames) {
    auto g = Group::create();
    auto a = Group::create("a"), b = Group::create("b");
    auto deep = Shape::create("deep");
    g->addChild(a);
    g->addChild(b);
    b->addChild(deep);
    // findByName searches the whole subtree, while getChildByName looks at direct children alone.
    EXPECT_EQ(g->findByName("deep"), deep);
    EXPECT_EQ(g->getChildByName("deep"), nullptr);
    EXPECT_EQ(deep->parent(), b.get());
    a->addChild(deep); // moves it
    EXPECT_EQ(b->numChildren(), 0);
    EXPECT_EQ(deep->parent(), a.get());
    // g is already the parent of a, so adding it there would close a loop in the tree.
    EXPECT_THROW(a->addChild(g), ArgumentError);
    // g has two children, so index 5 is past the end.
    EXPECT_THROW(g->addChildAt(Shape::create(), 5), RangeError);
    EXPECT_EQ(g->getChildIndex(b.get()), 1);
    g->setChildIndex(b.get(), 0);
    EXPECT_EQ(g->getChildAt(0), b);
}
