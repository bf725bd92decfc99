// SPDX-License-Identifier: GPL-3.0-or-later
// Line geometry, refusals, and the stroke drawn on Mesa's software renderer.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "StageFixture.h"
#include "glim/lines/GlimLine.h"

using namespace glim;
using glimtest::colourNear;
using glimtest::StageFixture;

namespace {

// Checks line strokes at two levels: the numbers GlimLine computes by itself, without a stage, and
// the pixels it draws on a headless one. The geometry tests read the two vertices made for a point
// through pair(), as x and y of the first and then of the second. The drawing tests add points and
// take captures, comparing either chosen pixels with a colour or two whole captures with each
// other. Their stage is made in SetUp() before each test.
std::vector<float> pair(const GlimLine& line, unsigned i) {
    float v[4];
    line.vertexPair(i, v);
    return {v[0], v[1], v[2], v[3]};
}

TEST(LineGeometry, FirstTwoPointsMakeOneSquareEndedQuad) {
    GlimLine line(10, 4, 0xFFFFFF);
    // Width holds half the thickness asked for: 4 gives 2, the distance of each vertex from the
    // point.
    EXPECT_EQ(line.Width, 2);
    ASSERT_TRUE(line.addPoint(0, 0));
    ASSERT_TRUE(line.addPoint(10, 0));
    // Travelling right on a y-down screen, the first vertex of a pair lies to the left (above).
    EXPECT_EQ(pair(line, 0), (std::vector<float>{0, -2, 0, 2}));
    EXPECT_EQ(pair(line, 1), (std::vector<float>{10, -2, 10, 2}));
}

TEST(LineGeometry, InnerPointsTurnWithTheChordOverThem) {
    GlimLine line(10, 2, 0);
    line.addPoint(0, 0);
    line.addPoint(10, 0);
    line.addPoint(10, 10);
    // The chord runs from the point before to the point after, (0, 0) to (10, 10). Its unit
    // direction is (h, h), so with half width 1 the first vertex is off by (h, -h) and the second
    // by (-h, h).
    double h = std::sqrt(0.5); // chord (10, 10) over the corner point
    auto p = pair(line, 1);
    EXPECT_NEAR(p[0], 10 + h, 1e-6);
    EXPECT_NEAR(p[1], -h, 1e-6);
    EXPECT_NEAR(p[2], 10 - h, 1e-6);
    EXPECT_NEAR(p[3], h, 1e-6);
    EXPECT_EQ(pair(line, 2), (std::vector<float>{11, 10, 9, 10})); // last: its own segment, downwards
    // Point 3 now lies between two points at (10, 10), so its chord has zero length and gives no
    // normal.
    line.addPoint(0, 0);
    line.addPoint(10, 10); // doubles back exactly: the point before has no direction, both vertices on it
    EXPECT_EQ(pair(line, 3), (std::vector<float>{0, 0, 0, 0}));
}

TEST(LineGeometry, IndexesGiveEachSegmentTwoTrianglesLikeImageQuads) {
    // Point i owns vertices 2i and 2i + 1. Three points make two segments, and the second repeats
    // the first's pattern with 2 added to each index.
    EXPECT_EQ(GlimLine::makeIndexes(3), (std::vector<std::uint16_t>{0, 3, 1, 0, 2, 3, 2, 5, 3, 2, 4, 5}));
    // The last index for n points is 2n - 1, so 65535 means 32768 points, as many as 16-bit
    // indexes can reach.
    EXPECT_EQ(GlimLine::makeIndexes(GlimLine::MAX_CAPACITY).back(), 65535);
}

TEST(LineGeometry, RefusalsAndCapacity) {
    // A stroke needs two points, so smaller requests are raised to 2.
    for (unsigned asked : {0u, 1u}) EXPECT_EQ(GlimLine(asked, 1, 0).maxPoints(), 2u);
    EXPECT_EQ(GlimLine(100000, 1, 0).maxPoints(), GlimLine::MAX_CAPACITY); // 16-bit indices
    GlimLine line(3, 1, 0);
    EXPECT_FALSE(line.getLocalBounds());
    EXPECT_TRUE(line.addPoint(5, 6));
    EXPECT_EQ(*line.getLocalBounds(), (Rectangle{5, 6, 0, 0}));
    EXPECT_FALSE(line.addPoint(5, 6)); // the same point twice in a row
    EXPECT_EQ(line.numPoints(), 1u);
    EXPECT_TRUE(line.addPoint(1, 9));
    EXPECT_TRUE(line.addPoint(8, 2));
    EXPECT_FALSE(line.addPoint(20, 20)); // full
    EXPECT_EQ(line.numPoints(), 3u);
    // Spans x 1..8 and y 2..9 of the accepted points. Neither the refused (20, 20) nor the
    // stroke's thickness counts.
    EXPECT_EQ(*line.getLocalBounds(), (Rectangle{1, 2, 7, 7}));
    line.clear();
    EXPECT_EQ(line.numPoints(), 0u);
    EXPECT_FALSE(line.getLocalBounds());
    EXPECT_FALSE(line.addPoint(8, 2)); // the last point is remembered across a clear
    EXPECT_TRUE(line.addPoint(8, 3));
    EXPECT_FALSE(line.interactive);
}

class LineDrawing : public StageFixture {
protected:
    // If makeStage() fails an assertion here, gtest skips the test body, so the tests can use
    // stage without checking it.
    void SetUp() override { makeStage(0); }
};

TEST_F(LineDrawing, StrokeDrawnAsPointsArriveWithSquareEnds) {
    auto line = std::make_shared<GlimLine>(50, 10, 0x00FF00);
    stage->addChild(line);
    EXPECT_TRUE(colourNear(pixel(capture(), 100, 40), 0xFF000000));
    line->addPoint(20, 40);
    EXPECT_TRUE(colourNear(pixel(capture(), 20, 40), 0xFF000000)); // one point draws nothing
    // Scripted drag: right, then down.
    for (double x = 40; x <= 180; x += 20) line->addPoint(x, 40);
    for (double y = 60; y <= 140; y += 20) line->addPoint(180, y);
    auto shot = capture();
    keepShot(shot, "line");
    EXPECT_TRUE(colourNear(pixel(shot, 100, 40), 0xFF00FF00));
    // Thickness 10 covers y 35..45 around the line at 40, so 44 is inside and 47 outside.
    EXPECT_TRUE(colourNear(pixel(shot, 100, 44), 0xFF00FF00));
    EXPECT_TRUE(colourNear(pixel(shot, 100, 47), 0xFF000000)); // beyond the half width
    EXPECT_TRUE(colourNear(pixel(shot, 17, 40), 0xFF000000));  // square end: no cap
    EXPECT_TRUE(colourNear(pixel(shot, 180, 100), 0xFF00FF00));
    EXPECT_TRUE(colourNear(pixel(shot, 180, 144), 0xFF000000));

    // After clear only the new stroke shows, once it has two points.
    line->clear();
    // A single point after the clear must draw nothing, and the old stroke must be gone already.
    line->addPoint(30, 120);
    EXPECT_TRUE(colourNear(pixel(capture(), 100, 40), 0xFF000000));
    line->addPoint(90, 120);
    shot = capture();
    EXPECT_TRUE(colourNear(pixel(shot, 60, 120), 0xFF00FF00));
    EXPECT_TRUE(colourNear(pixel(shot, 100, 40), 0xFF000000));
    EXPECT_TRUE(colourNear(pixel(shot, 180, 100), 0xFF000000));
}

TEST_F(LineDrawing, IncrementalUploadsMatchAWholeUpload) {
    std::vector<std::pair<double, double>> pts;
    // x runs from 10 to 184 and y stays within 30..130, so the whole curve is on the 200 × 160
    // stage.
    for (int i = 0; i < 30; ++i) pts.push_back({10 + i * 6.0, 80 + 50 * std::sin(i * 0.4)});
    auto grown = std::make_shared<GlimLine>(64, 6, 0xFFCC00);
    stage->addChild(grown);
    // These points arrive while the line is already on the stage; the second line gets the same
    // ones before it is added.
    for (auto [x, y] : pts) grown->addPoint(x, y);
    auto incremental = capture();
    stage->removeChild(grown);
    auto whole = std::make_shared<GlimLine>(64, 6, 0xFFCC00);
    for (auto [x, y] : pts) whole->addPoint(x, y);
    stage->addChild(whole); // bound with every point already there
    auto full = capture();
    // lit guards the comparison: two black captures would also differ in no pixel.
    int differing = 0, lit = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            differing += pixel(incremental, x, y) != pixel(full, x, y);
            lit += pixel(full, x, y) != 0xFF000000;
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(lit, 500);
}

TEST_F(LineDrawing, HalfAlphaBlendsPremultipliedAndOpaqueOverwrites) {
    auto under = image("under", 200, 160, 0xFF0000FF);
    stage->addChild(under);
    auto holder = std::make_shared<GlimObjectContainer>();
    auto line = std::make_shared<GlimLine>(4, 20, 0xFF0000);
    line->addPoint(20, 80);
    line->addPoint(180, 80);
    holder->addChild(line);
    stage->addChild(holder);
    EXPECT_TRUE(colourNear(pixel(capture(), 100, 80), 0xFFFF0000));
    holder->alpha = 0.5;
    // Half of premultiplied red gives 0x80, and the blue below keeps the remaining half, 0x7F. The
    // alpha is set on the holder, so the line has to inherit it.
    EXPECT_TRUE(colourNear(pixel(capture(), 100, 80), 0xFF80007F));
    line->setScaleX(-1); // mirrored: the other faces are culled, the stroke stays
    // Mirroring sends x to 200 - x, so the stroke from 20 to 180 covers the same pixels as before.
    line->setX(200);
    EXPECT_TRUE(colourNear(pixel(capture(), 100, 80), 0xFF80007F));
}

TEST_F(LineDrawing, RebuiltUnchangedAfterContextLoss) {
    auto line = std::make_shared<GlimLine>(20, 8, 0x3366FF);
    stage->addChild(line);
    for (int i = 0; i < 8; ++i) line->addPoint(20 + i * 20, 30 + (i % 2) * 60);
    auto before = capture();
    auto oldBuffer = line->Vertexes;
    stage->loseContext();
    // The new context arrives through the loop, so the pending work must run before anything is
    // drawn again.
    loop.runPending();
    ASSERT_TRUE(stage->Context && !stage->Context->disposed());
    EXPECT_NE(line->Vertexes, oldBuffer);
    auto after = capture();
    int differing = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) differing += pixel(before, x, y) != pixel(after, x, y);
    EXPECT_EQ(differing, 0);
    EXPECT_TRUE(colourNear(pixel(after, 20, 30), 0xFF3366FF));
    line->addPoint(190, 150); // the rebuilt buffers take new points
    // (175, 120) is the middle of the new segment from (160, 90) to (190, 150).
    EXPECT_TRUE(colourNear(pixel(capture(), 175, 120), 0xFF3366FF));
}

} // namespace
