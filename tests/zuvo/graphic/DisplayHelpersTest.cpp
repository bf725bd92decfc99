// SPDX-License-Identifier: GPL-3.0-or-later
// SpriteBitmapData's bounds and centre, factories, animated sprites and GraphicUtil.
#include <cmath>
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "platform/vector/BitmapNode.h"
#include "platform/vector/Draw.h"
#include "platform/vector/Shape.h"
#include "zuvo/graphic/AnimatedSprite.h"
#include "zuvo/graphic/DisplayObjectFactory.h"
#include "zuvo/graphic/GraphicUtil.h"
#include "zuvo/graphic/ZuvoDisplayUtil.h"

using namespace zuvo;
using platform::Bitmap;
using platform::Matrix;
using namespace platform::vector;

namespace {
// Checks the drawing helpers by building small shapes, running them through a helper and comparing
// positions, pixels or object identity with values worked out by hand. The box function makes a
// filled rectangle whose offset lies in its drawing and not in its placement, and drawn renders a
// node into a new bitmap for pixel checks. The tests cover rasterising with a kept centre, display
// factories, frame switching, curve conversion, fitting and centring, colour and matrix helpers,
// and searches through a display tree.
std::shared_ptr<Shape> box(double x, double y, double w, double h, uint32_t color = 0xFF0000) {
    auto s = Shape::create();
    s->graphics().beginFill(color);
    s->graphics().drawRect(x, y, w, h);
    return s;
}
// Pixels the node does not cover stay 0, which the tests use to find its edges.
Bitmap drawn(const Node& n, int w, int h, Matrix m = {}) {
    Bitmap b(w, h);
    draw(n, b, m);
    return b;
}
} // namespace

TEST(SpriteBitmapData, BoundsAreFlooredAndCeiledAndTheCentreKept) {
    // bounds from (-10.5, 0) to (0.5, 5), at scale 2
    auto s = box(-10.5, 0, 11, 5);
    s->setX(300); // its own placement does not matter
    SpriteBitmapData sb(*s, 2);
    // The scaled bounds run from -21 to 1, so the bitmap is 22 pixels wide and its left edge lies
    // 21 pixels left of the source's origin.
    EXPECT_EQ(sb.CenterX, -21);
    EXPECT_EQ(sb.CenterY, 0);
    EXPECT_EQ(sb.Bitmap->width(), 22);
    EXPECT_EQ(sb.Bitmap->height(), 10);
    EXPECT_EQ(sb.Bitmap->getPixel(0, 0), 0xFFFF0000u) << "the left edge is pixel -21 of the scaled source";
    EXPECT_EQ(sb.Bitmap->getPixel(21, 9), 0xFFFF0000u);
    auto shown = sb.toDisplayObject();
    auto holder = std::dynamic_pointer_cast<Group>(shown);
    ASSERT_TRUE(holder);
    auto bmp = holder->getChildAt(0);
    // The holder keeps the origin while the bitmap inside carries the offset: -21 / 2 = -10.5,
    // shown at half scale to undo the factor 2.
    EXPECT_EQ(bmp->x(), -10.5);
    EXPECT_EQ(bmp->scaleX(), 0.5);
    // drawn at (20, 0) it lands where the source would
    Bitmap b = drawn(*shown, 30, 10, Matrix::translation(20, 0));
    // Shifted by 20 the picture covers x from 9.5 to 20.5, so pixels 10 to 19 are fully covered,
    // 20 is half covered, and 8 and 21 stay empty.
    EXPECT_EQ(b.getPixel(10, 2), 0xFFFF0000u);
    EXPECT_EQ(b.getPixel(19, 4), 0xFFFF0000u);
    uint32_t edge = b.getPixel(20, 4) >> 24; // half covered, and smoothed
    EXPECT_GT(edge, 0u);
    EXPECT_LT(edge, 0xFFu);
    EXPECT_EQ(b.getPixel(8, 2), 0u);
    EXPECT_EQ(b.getPixel(21, 2), 0u);
    // at pixel size it sits at the unscaled centre
    auto px = std::dynamic_pointer_cast<Group>(sb.toDisplayObject(false, false));
    EXPECT_EQ(px->getChildAt(0)->x(), -21);
    EXPECT_EQ(px->getChildAt(0)->scaleX(), 1);

    // an unrounded centre: bounds from x = 0.25 at scale 2
    SpriteBitmapData frac(*box(0.25, 0.75, 4, 4), 2);
    EXPECT_EQ(frac.CenterX, 0.5);
    EXPECT_EQ(frac.CenterY, 1.5);
    EXPECT_EQ(frac.Bitmap->width(), 9);  // ceil(8.5) - floor(0.5)
    EXPECT_EQ(frac.Bitmap->height(), 9); // ceil(9.5) - floor(1.5)
    // a source at its origin is shown without a container
    SpriteBitmapData plain(*box(0, 0, 4, 4));
    EXPECT_TRUE(std::dynamic_pointer_cast<BitmapNode>(plain.toDisplayObject()));
    // nothing to draw: one transparent pixel
    SpriteBitmapData none(*Shape::create());
    EXPECT_EQ(none.Bitmap->width(), 1);
    EXPECT_EQ(none.Bitmap->getPixel(0, 0), 0u);
}

TEST(DisplayObjectFactory, EachKindMakesFreshDisplays) {
    // a vector display is rasterised once
    auto s = box(0, 0, 10, 10);
    // The cast to a Node pointer selects the constructor for vector displays.
    DisplayObjectFactory f{std::shared_ptr<Node>(s)};
    EXPECT_EQ(f.Type, DisplayObjectFactory::SPRITEBITAMPDATA);
    s->graphics().clear(); // later changes to the source do not show
    auto a = std::dynamic_pointer_cast<BitmapNode>(f.toDisplayObject());
    auto b = std::dynamic_pointer_cast<BitmapNode>(f.toDisplayObject());
    ASSERT_TRUE(a && b);
    // Each call gives a node of its own, so callers can place them independently, while the pixels
    // are shared.
    EXPECT_NE(a, b);
    EXPECT_EQ(a->bitmap(), b->bitmap());
    EXPECT_EQ(a->bitmap()->getPixel(5, 5), 0xFFFF0000u);

    auto bmp = std::make_shared<const Bitmap>(3, 3, true, 0xFF00FF00);
    DisplayObjectFactory fb(bmp);
    EXPECT_EQ(fb.Type, DisplayObjectFactory::BITMAPDATA);
    EXPECT_EQ(std::dynamic_pointer_cast<BitmapNode>(fb.toDisplayObject())->bitmap(), bmp);

    int made = 0;
    // Nothing is made when the factory is built; the function runs once per toDisplayObject call,
    // which is why made is 2 after two calls.
    DisplayObjectFactory fc(DisplayObjectFactory::DisplayClass([&]() -> std::shared_ptr<Node> {
        ++made;
        return box(0, 0, 1, 1);
    }));
    EXPECT_EQ(fc.Type, DisplayObjectFactory::CLASSDATA);
    EXPECT_NE(fc.toDisplayObject(), fc.toDisplayObject());
    EXPECT_EQ(made, 2);

    auto img = ImageData::create("pic");
    // The four commands use up the coordinates as the points (0,0), (4,0), (4,4) and (0,4), a 4 by
    // 4 square.
    img->addDrawCommands(
        {GraphicsCommand::solidFill(0x0000FF), GraphicsCommand::path({1, 2, 2, 2}, {0, 0, 4, 0, 4, 4, 0, 4})});
    DisplayObjectFactory fi(Value::object(img, ImageData::TYPE_NAME));
    EXPECT_EQ(fi.Type, DisplayObjectFactory::IMAGEDATA);
    EXPECT_EQ(fi.toDisplayObject()->name(), "pic");
    auto r1 = std::dynamic_pointer_cast<BitmapNode>(fi.toDisplayObject(true));
    auto r2 = std::dynamic_pointer_cast<BitmapNode>(fi.toDisplayObject(true));
    ASSERT_TRUE(r1 && r2);
    EXPECT_EQ(r1->bitmap(), r2->bitmap()) << "the rasterised picture is cached";

    EXPECT_EQ(DisplayObjectFactory(ZuvoDisplayUtil::displayValue(box(0, 0, 2, 2))).Type,
              DisplayObjectFactory::SPRITEBITAMPDATA);
    LogCapture log;
    // Unsupported data does not throw: the type becomes NONE, the display is null, and one line is
    // logged in spite of the later toDisplayObject call.
    DisplayObjectFactory bad(Value(42));
    EXPECT_EQ(bad.Type, DisplayObjectFactory::NONE);
    EXPECT_EQ(bad.toDisplayObject(), nullptr);
    EXPECT_EQ(log.count(2, "Tried to make DisplayObjectFactory with invalid data: 42"), 1);
}

TEST(AnimatedSprite, ShowsOneFrameAtATime) {
    AnimatedSprite a;
    EXPECT_EQ(a.CurrentFrameIndex, -1);
    auto f0 = box(0, 0, 1, 1), f1 = box(0, 0, 1, 1), f2 = box(0, 0, 1, 1);
    a.addFrame(f0, "idle");
    a.addFrame(f1, "run");
    a.addFrame(f2);
    // The first frame added becomes the current one, and frames added after it start hidden.
    EXPECT_EQ(a.CurrentFrameIndex, 0);
    EXPECT_EQ(a.CurrentFrame, f0);
    EXPECT_TRUE(f0->visible());
    EXPECT_FALSE(f1->visible());
    EXPECT_FALSE(f2->visible());
    a.goToFrame("jump"); // unknown: the current frame stays
    EXPECT_TRUE(f0->visible());
    EXPECT_EQ(a.CurrentFrameIndex, 0);
    a.goToFrame("run");
    EXPECT_FALSE(f0->visible());
    EXPECT_TRUE(f1->visible());
    EXPECT_EQ(a.CurrentFrameIndex, 1);
    // Going to the frame already shown must not hide it, which would happen if the old frame were
    // hidden after the new one is shown.
    a.goToFrame("run");
    EXPECT_TRUE(f1->visible());
}

TEST(GraphicUtil, CurveConversions) {
    Vector2D a1(0, 0), a2(100, 0);
    // The two control points nearly coincide, so a single quadratic is enough: start, control
    // point and end. The control point is the midpoint of the two, (50.25, 50.25).
    auto one = GraphicUtil::cubicToQuadraticSplines(a1, {50, 50}, {50.5, 50.5}, a2);
    ASSERT_EQ(one.size(), 3u);
    EXPECT_EQ(one[1], Vector2D(50.25, 50.25));
    auto four = GraphicUtil::cubicToQuadraticSplines(a1, {0, 100}, {100, 100}, a2);
    // Four curves share their joining anchors, so there are 4 * 2 + 1 points, with anchors at even
    // indexes and control points at odd ones.
    ASSERT_EQ(four.size(), 9u);
    EXPECT_EQ(four[0], a1);
    EXPECT_EQ(four[8], a2);
    EXPECT_EQ(four[1], Vector2D(0, 37.5));   // q1 = lerp(a1, c1, 0.375)
    EXPECT_EQ(four[4], Vector2D(50, 75));    // m2 = midpoint of p2 (0, 75) and p3 (100, 75)
    EXPECT_EQ(four[7], Vector2D(100, 37.5)); // q4
    // the cubic's midpoint is (50, 75): the middle anchor lies on it
    EXPECT_NEAR(four[4].y, 75, 1e-9);

    auto full = GraphicUtil::ellipticalArcToQuadraticSplines(10, 20, 5, 3);
    // A full turn is eight curves of π/4 each, giving 8 * 2 + 1 points; index 4 is therefore the
    // end of the second curve, a quarter turn.
    ASSERT_EQ(full.size(), 17u);
    EXPECT_NEAR(full[0].x, 15, 1e-9);
    EXPECT_NEAR(full[16].x, 15, 1e-9);
    EXPECT_NEAR(full[16].y, 20, 1e-9);
    EXPECT_NEAR(full[4].x, 10, 1e-9); // a quarter turn clockwise: straight down on screen
    EXPECT_NEAR(full[4].y, 23, 1e-9);
    // A control point lies where the tangents of both anchors meet, farther out than the ellipse
    // by 1 / cos(π/8). For the first curve that makes x = 10 + 5 = 15, straight below the start on
    // screen.
    double k = 1 / std::cos(M_PI / 8);
    EXPECT_NEAR(full[1].x, 10 + 5 * std::cos(M_PI / 8) * k, 1e-9);
    auto quarter = GraphicUtil::ellipticalArcToQuadraticSplines(0, 0, 1, 1, 0, M_PI / 2, false);
    ASSERT_EQ(quarter.size(), 13u); // counter-clockwise the long way: 3π/2 in six curves
    // The first anchor after the start is at -π/4, so a negative y confirms the direction.
    EXPECT_NEAR(quarter[2].y, -std::sin(M_PI / 4), 1e-9);
    EXPECT_NEAR(quarter[12].x, 0, 1e-9);
    EXPECT_NEAR(quarter[12].y, 1, 1e-9);
}

TEST(GraphicUtil, FittingAndCentring) {
    auto s = box(10, 20, 50, 25);
    s->setScale(3);
    GraphicUtil::fitToRangeX(*s, 100, 200);
    // The box is 50 wide and the range 100, so the scale becomes 2 on both axes and replaces the
    // earlier 3. Its drawing starts at 10, or 20 when scaled, so x = 100 - 20 = 80.
    EXPECT_EQ(s->scaleX(), 2);
    EXPECT_EQ(s->scaleY(), 2);
    EXPECT_EQ(s->x(), 80);
    GraphicUtil::fitToRangeY(*s, 0, 50);
    EXPECT_EQ(s->scaleY(), 2);
    // The height 25 fits the range of 50 at scale 2, and the drawing's offset of 20 * 2 gives y =
    // -40.
    EXPECT_EQ(s->y(), -40);

    auto parent = Group::create();
    // Gives the parent its size of 100 by 60, so the child of 10 by 10 ends at (100 - 10) / 2 = 45
    // and (60 - 10) / 2 = 25.
    parent->addChild(box(0, 0, 100, 60, 0x0000FF));
    auto child = box(0, 0, 10, 10);
    parent->addChild(child);
    GraphicUtil::center(*child);
    EXPECT_EQ(child->x(), 45);
    EXPECT_EQ(child->y(), 25);
    GraphicUtil::centerOnX(*child, 0);
    // The given coordinate is where the middle goes, so half the width is subtracted: 0 - 5.
    EXPECT_EQ(child->x(), -5);
    GraphicUtil::centerOnY(*child, 100);
    EXPECT_EQ(child->y(), 95);
    auto lone = box(0, 0, 10, 10);
    lone->setX(7);
    GraphicUtil::center(*lone);
    EXPECT_EQ(lone->x(), 7) << "without a parent it stays";
}

TEST(GraphicUtil, LinesColoursMatricesAndSearches) {
    // The sign tells the side: positive is below a line running to the right, as y grows
    // downwards. The line counts as endless, so (20, 0) beyond its end still gives 0.
    EXPECT_GT(GraphicUtil::getLineSide({0, 0}, {10, 0}, {5, 5}), 0);
    EXPECT_LT(GraphicUtil::getLineSide({0, 0}, {10, 0}, {5, -5}), 0);
    EXPECT_EQ(GraphicUtil::getLineSide({0, 0}, {10, 0}, {20, 0}), 0);

    // The colour has its alpha in the lowest byte, here 0x80, while apply below takes a pixel with
    // alpha in the highest. The old colour is kept by 1 - a and the target added by a, so blue
    // falls to 127 and red rises to 128.
    ColorTransform t = GraphicUtil::makeTargetColorTransform(0xFF000080);
    double a = 128 / 255.0;
    EXPECT_DOUBLE_EQ(t.redMultiplier, 1 - a);
    EXPECT_DOUBLE_EQ(t.blueMultiplier, 1 - a);
    EXPECT_DOUBLE_EQ(t.redOffset, 255 * a);
    EXPECT_EQ(t.greenOffset, 0);
    EXPECT_EQ(t.alphaMultiplier, 1);
    // half way from blue to red
    uint32_t c = t.apply(0xFF0000FF);
    EXPECT_NEAR(double((c >> 16) & 255), 128, 1);
    EXPECT_NEAR(double(c & 255), 127, 1);
    EXPECT_EQ(GraphicUtil::cloneColorTransform(t), t);

    EXPECT_FALSE(GraphicUtil::isMatrixFlipped(Matrix::rotation(1)));
    EXPECT_TRUE(GraphicUtil::isMatrixFlipped(Matrix::scaling(-1, 1)));
    // Mirroring on both axes equals a half turn: the determinant is (-1) * (-1) = 1, and a flip
    // shows as a negative one.
    EXPECT_FALSE(GraphicUtil::isMatrixFlipped(Matrix::scaling(-1, -1)));

    auto root = Group::create("root");
    auto inner = Group::create("inner");
    auto deep = box(0, 0, 10, 10);
    deep->setName("target");
    inner->addChild(deep);
    root->addChild(inner);
    auto direct = box(50, 50, 10, 10);
    direct->setName("target");
    root->addChild(direct);
    // A direct child wins over a deeper one of the same name, even though the group holding the
    // deeper one was added first.
    EXPECT_EQ(GraphicUtil::findDisplayObjectByName(*root, "target"), direct);
    EXPECT_EQ(GraphicUtil::findDisplayObjectByName(*root, "inner"), inner);
    EXPECT_EQ(GraphicUtil::findDisplayObjectByName(*root, "none"), nullptr);

    // Moves the nested box to x from 100 to 110, so the search has to apply the group's placement,
    // and (5, 5) hits nothing.
    inner->setX(100);
    EXPECT_EQ(GraphicUtil::findDisplayObjectAtPoint(*root, 105, 5), deep);
    EXPECT_EQ(GraphicUtil::findDisplayObjectAtPoint(*root, 55, 55), direct);
    EXPECT_EQ(GraphicUtil::findDisplayObjectAtPoint(*root, 5, 5), nullptr);
    auto cover = box(100, 0, 10, 10);
    root->addChild(cover);
    EXPECT_EQ(GraphicUtil::findDisplayObjectAtPoint(*root, 105, 5), cover) << "topmost first";
    cover->setVisible(false);
    // A hidden object is passed over, and the search goes on to what lies beneath it.
    EXPECT_EQ(GraphicUtil::findDisplayObjectAtPoint(*root, 105, 5), deep);
}
