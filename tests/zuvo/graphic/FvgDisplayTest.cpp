// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures turned into vector displays and bitmaps, drawn for real with Cairo and checked
// at chosen pixels.
#include <gtest/gtest.h>

#include "platform/vector/BitmapNode.h"
#include "platform/vector/Draw.h"
#include "platform/vector/PathCode.h"
#include "platform/vector/TextField.h"
#include "zuvo/graphic/AnimatedSprite.h"
#include "zuvo/graphic/ImageData.h"
#include "zuvo/graphic/ImageDataFVG.h"
#include "zuvo/graphic/SpriteBitmapData.h"

using namespace zuvo;
using platform::Bitmap;
using platform::Matrix;
using platform::vector::PathCode;
using namespace platform::vector;

namespace {
// CLOSE_PATH takes no coordinates, so five commands go with eight numbers. The corners run
// clockwise on screen, and two such squares in one path turn the same way, which the non-zero
// winding test needs.
GraphicsCommand square(double x, double y, double side) {
    return GraphicsCommand::path(
        {PathCode::MOVE_TO, PathCode::LINE_TO, PathCode::LINE_TO, PathCode::LINE_TO, PathCode::CLOSE_PATH},
        {x, y, x + side, y, x + side, y + side, x, y + side});
}

GraphicsCommandList filledSquare(uint32_t color, double x, double y, double side) {
    return {GraphicsCommand::solidFill(color), square(x, y, side), GraphicsCommand::endFill()};
}

Bitmap drawn(const Node& n, int w, int h, Matrix m = {}) {
    Bitmap b(w, h);
    draw(n, b, m);
    return b;
}

// red below, a nested green picture above it, then blue in a layer above both
std::shared_ptr<ImageData> layered() {
    // The squares overlap along a diagonal: red covers 0 to 20, green 10 to 30 and blue 20 to 40.
    // The child between the two lists makes the blue commands open a new list, since
    // addDrawCommands extends only a list that is the last entity.
    auto img = ImageData::create("layers");
    img->addDrawCommands(filledSquare(0xFF0000, 0, 0, 20));
    auto child = ImageData::create("child");
    child->addDrawCommands(filledSquare(0x00FF00, 10, 10, 20));
    img->addChild(child);
    img->addDrawCommands(filledSquare(0x0000FF, 20, 20, 20));
    return img;
}
} // namespace

TEST(FvgDisplay, EntitiesStackInFileOrder) {
    auto img = layered();
    // through a file, so that what is drawn is what was stored
    ByteArray bytes = img->write();
    bytes.setPosition(0);
    auto sprite = ImageDataFVG::read(bytes)->toSprite();
    EXPECT_EQ(sprite->name(), "layers");
    ASSERT_EQ(sprite->numChildren(), 2); // the child picture and the layer opened after it
    EXPECT_EQ(sprite->getChildAt(0)->name(), "child");
    Bitmap b = drawn(*sprite, 50, 50);
    EXPECT_EQ(b.getPixel(5, 5), 0xFFFF0000u);
    EXPECT_EQ(b.getPixel(15, 15), 0xFF00FF00u); // the child covers the red
    EXPECT_EQ(b.getPixel(25, 25), 0xFF0000FFu); // the later layer covers the child
    EXPECT_EQ(b.getPixel(35, 35), 0xFF0000FFu);
    EXPECT_EQ(b.getPixel(45, 45), 0u);
    EXPECT_EQ(b.getPixel(35, 5), 0u);

    // Read into a picture that exists, the file gives the same drawing.
    auto again = ImageData::create();
    bytes.setPosition(0);
    again->readFromFVG(bytes);
    auto copy = again->toSprite();
    EXPECT_EQ(copy->name(), "layers");
    Bitmap c = drawn(*copy, 50, 50);
    for (auto [x, y] : {std::pair{5, 5}, {15, 15}, {25, 25}, {45, 45}}) EXPECT_EQ(c.getPixel(x, y), b.getPixel(x, y));
}

TEST(FvgDisplay, WindingStrokesGradientsAndTriangles) {
    auto img = ImageData::create();
    // two nested squares in one path: even-odd leaves a hole, non-zero does not
    auto ring = [](double x, uint8_t winding) {
        // The outer square is 30 wide with a 10 wide one in its middle. Commands and data have to
        // be appended together, as the numbers are handed out to the commands in order.
        GraphicsCommand outer = square(x, 0, 30), inner = square(x + 10, 10, 10);
        outer.Commands.insert(outer.Commands.end(), inner.Commands.begin(), inner.Commands.end());
        outer.Data.insert(outer.Data.end(), inner.Data.begin(), inner.Data.end());
        outer.Winding = winding;
        return outer;
    };
    img->addDrawCommands({GraphicsCommand::solidFill(0x000000), ring(0, GraphicsCommand::GPW_EVEN_ODD),
                          ring(40, GraphicsCommand::GPW_NON_ZERO), GraphicsCommand::endFill()});
    // a linear gradient from red to blue over x 0…100, y 40…60
    GraphicsCommand g;
    g.kind = GraphicsCommand::Kind::GradientFill;
    g.GradientType = GraphicsCommand::GT_LINEAR;
    g.Colors = {0xFF0000, 0x0000FF};
    g.Alphas = {1, 1};
    g.Ratios = {0, 255};
    // The gradient's own space is 1638.4 wide and centred on 0, so the scale brings it to 100 wide
    // and the shift by 50 moves it to run from 0 to 100.
    g.GradientMatrix = Matrix{100 / 1638.4, 0, 0, 1, 50, 0};
    // One gradient serves both squares. Because its space is fixed by the matrix and not by each
    // shape, the left square comes out reddish and the right one bluish.
    img->addDrawCommands({g, square(0, 40, 20), square(80, 40, 20), GraphicsCommand::endFill()});
    // a 4-unit green line along y = 70
    img->addDrawCommands({GraphicsCommand::stroke(4, GraphicsCommand::solidFill(0x00FF00), GraphicsCommand::CS_NONE),
                          GraphicsCommand::path({PathCode::MOVE_TO, PathCode::LINE_TO}, {0, 70, 100, 70})});
    // a triangle with its own fill, no line
    GraphicsCommand tri;
    // No indices are given, so the vertices are taken three by three, as x and y pairs.
    tri.kind = GraphicsCommand::Kind::TrianglePath;
    tri.Vertices = std::vector<double>{0, 80, 20, 80, 0, 100};
    img->addDrawCommands({GraphicsCommand::stroke(NAN, GraphicsCommand::solidFill(0)),
                          GraphicsCommand::solidFill(0xFF00FF), tri, GraphicsCommand::endFill()});
    ByteArray bytes = img->write();
    bytes.setPosition(0);
    Bitmap b = drawn(*ImageDataFVG::read(bytes)->toSprite(), 100, 100);
    EXPECT_EQ(b.getPixel(5, 5), 0xFF000000u);
    EXPECT_EQ(b.getPixel(15, 15), 0u) << "even-odd hole";
    EXPECT_EQ(b.getPixel(55, 15), 0xFF000000u) << "non-zero fills the middle";
    // About 5 percent along, red is near 241 and blue near 14. At 95 percent the two change
    // places, so the limits of 200 and 50 leave room for rounding.
    uint32_t left = b.getPixel(5, 50), right = b.getPixel(95, 50);
    EXPECT_GT((left >> 16) & 255, 200u);
    EXPECT_LT(left & 255, 50u);
    EXPECT_GT(right & 255, 200u);
    EXPECT_LT((right >> 16) & 255, 50u);
    // The line is 4 thick around y = 70 and so covers 68 to 72. Row 74 must stay clear.
    EXPECT_EQ(b.getPixel(50, 70), 0xFF00FF00u);
    EXPECT_EQ(b.getPixel(50, 74), 0u);
    // The slanted side joins (20, 80) and (0, 100), so a point is inside while x + (y - 80) is
    // below 20: 8 for (4, 84), but 32 for (16, 96).
    EXPECT_EQ(b.getPixel(4, 84), 0xFFFF00FFu);
    EXPECT_EQ(b.getPixel(16, 96), 0u);
}

TEST(FvgDisplay, FramesBecomeAnAnimatedSpriteShowingTheFirst) {
    auto img = ImageData::create("anim");
    auto red = ImageData::create("red"), blue = ImageData::create("blue");
    red->addDrawCommands(filledSquare(0xFF0000, 0, 0, 10));
    blue->addDrawCommands(filledSquare(0x0000FF, 0, 0, 10));
    img->addFrame(red);
    img->addFrame(blue);
    img->addDrawCommands(filledSquare(0x00FF00, 0, 0, 10)); // entities of an animation are not shown
    auto sprite = img->toSprite();
    auto anim = std::dynamic_pointer_cast<AnimatedSprite>(sprite);
    ASSERT_TRUE(anim);
    EXPECT_EQ(anim->numChildren(), 2);
    // The names of the frames become the labels, and each label maps to the frame's index.
    EXPECT_EQ(anim->Keyframes.at("blue"), 1);
    EXPECT_EQ(drawn(*anim, 10, 10).getPixel(5, 5), 0xFFFF0000u);
    anim->goToFrame("blue");
    EXPECT_EQ(drawn(*anim, 10, 10).getPixel(5, 5), 0xFF0000FFu);
}

TEST(FvgDisplay, TextRecordsBecomeFixedFields) {
    TextData t("Hello world, this wraps");
    t.Name = "caption";
    t.X = 10, t.Y = 20, t.Alpha = 0.5, t.Scale = 2, t.Width = 60;
    TextDataFormat f;
    f.Font = "DejaVu Sans";
    f.Size = 10;
    f.Color = 0x0000FF;
    t.DefaultFormat = f;
    TextDataFormat span = f;
    span.Bold = true;
    span.Color = 0xFF0000;
    // The range covers characters 0 to 4, the word "Hello", with the end index excluded. The text
    // after it keeps the default format, so its colour is blue.
    span.BeginIndex = 0, span.EndIndex = 5;
    t.FormatSpans.push_back(span);
    t.Transform = Matrix::translation(100, 0);
    auto field = t.toTextField();
    EXPECT_EQ(field->name(), "caption");
    EXPECT_FALSE(field->editable());
    EXPECT_FALSE(field->selectable());
    EXPECT_TRUE(field->wordWrap());
    EXPECT_EQ(field->width(), 60);
    EXPECT_GT(field->numLines(), 1);
    EXPECT_EQ(field->alpha(), 0.5);
    EXPECT_EQ(field->scaleX(), 2);
    // the transform follows the field's own placement
    EXPECT_EQ(field->matrix(), (Matrix{2, 0, 0, 2, 110, 20}));
    EXPECT_EQ(field->getTextFormat(0, 5).color, 0xFF0000u);
    EXPECT_EQ(field->getTextFormat(0, 5).bold, true);
    EXPECT_EQ(field->getTextFormat(6, 11).color, 0x0000FFu);

    // without a width the field grows from the left and does not wrap
    TextData free("A long line that does not wrap");
    free.DefaultFormat = f;
    auto wide = free.toTextField();
    EXPECT_FALSE(wide->wordWrap());
    EXPECT_EQ(wide->numLines(), 1);
    EXPECT_GT(wide->width(), 100);
    // with a height, that height
    free.Height = 40;
    EXPECT_EQ(free.toTextField()->height(), 40);
}

TEST(FvgDisplay, BitmapsAreCachedPerScale) {
    auto img = layered();
    auto one = img->toSpriteBitmapData(true, 1);
    // The same scale and transparency return the very same object. one stays held through the
    // test, so a new bitmap cannot reuse its address and the pointer comparisons below are
    // reliable.
    EXPECT_EQ(img->toSpriteBitmapData(true, 1), one);
    auto two = img->toSpriteBitmapData(true, 2);
    EXPECT_NE(two, one);
    // The picture spans 40 units, so scale 2 needs 80 pixels, and pixel (70, 70) shows the
    // picture's point (35, 35).
    EXPECT_EQ(two->Bitmap->width(), 80);
    EXPECT_EQ(two->Bitmap->getPixel(10, 10), 0xFFFF0000u);
    EXPECT_EQ(two->Bitmap->getPixel(70, 70), 0xFF0000FFu);
    EXPECT_NE(img->toSpriteBitmapData(false, 1), one) << "without the cache a new bitmap";
    auto opaque = img->toSpriteBitmapData(true, 1, false);
    // Transparency is part of the cache key. Without it this call would return the transparent
    // bitmap made earlier for scale 1.
    EXPECT_NE(opaque, one);
    EXPECT_EQ(opaque->Bitmap->getPixel(39, 0), 0xFF000000u) << "opaque black where nothing is drawn";
    img->clearCache();
    EXPECT_NE(img->toSpriteBitmapData(true, 1), one);
    // the bitmap display covers the picture's own size
    auto shown = img->toBitmapObject(true, 2);
    // The 80 pixel bitmap is shown at half size, so it fits the 40 by 40 target and the sample
    // points are in picture units again.
    Bitmap b = drawn(*shown, 40, 40);
    EXPECT_EQ(b.getPixel(5, 5), 0xFFFF0000u);
    EXPECT_EQ(b.getPixel(35, 35), 0xFF0000FFu);
}
