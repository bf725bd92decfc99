// SPDX-License-Identifier: GPL-3.0-or-later
// The outline finder and the dashed silhouette drawn from it.
#include <gtest/gtest.h>

#include <cmath>

#include "kiwabi/outline/BitmapTracer.h"
#include "kiwabi/outline/OutlineShape.h"
#include "platform/vector/Bitmap.h"
#include "platform/vector/Draw.h"
#include "platform/vector/Shape.h"

using kiwabi::BitmapTracer;
using kiwabi::OutlineShape;
using platform::Bitmap;
using Outline = BitmapTracer::Outline;
using Op = platform::vector::PathCommand::Op;

namespace {

BitmapTracer::Grid emptyGrid() {
    return BitmapTracer::Grid(256 * 256, 0);
}
void setCell(BitmapTracer::Grid& g, int x, int y, std::uint8_t v = 255) {
    g[y * 256 + x] = v;
}

// The cells of a filled square's edge, clockwise from its top-left cell.
std::vector<std::pair<int, int>> squareEdge(int x0, int y0, int side) {
    std::vector<std::pair<int, int>> cells;
    const int x1 = x0 + side - 1, y1 = y0 + side - 1;
    for (int x = x0; x < x1; ++x) cells.emplace_back(x, y0);
    for (int y = y0; y < y1; ++y) cells.emplace_back(x1, y);
    for (int x = x1; x > x0; --x) cells.emplace_back(x, y1);
    for (int y = y1; y > y0; --y) cells.emplace_back(x0, y);
    return cells;
}

Outline everyNth(const std::vector<std::pair<int, int>>& cells, std::size_t n) {
    Outline out;
    for (std::size_t i = 0; i < cells.size(); i += n) {
        out.push_back(cells[i].first * 2);
        out.push_back(cells[i].second * 2);
    }
    return out;
}

} // namespace

TEST(FindOutline, TransparentPictureHasNone) {
    EXPECT_FALSE(BitmapTracer::findOutline(Bitmap(512, 512), 8));
    EXPECT_FALSE(BitmapTracer::findOutline(emptyGrid(), 8));
    // Coverage below half is not solid.
    EXPECT_FALSE(BitmapTracer::findOutline(Bitmap(512, 512, true, 0x7F0000FF), 8));
    auto half = BitmapTracer::findOutline(Bitmap(512, 512, true, 0x800000FF), 8);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->at(0), 0);
    EXPECT_EQ(half->at(1), 0);
}

TEST(FindOutline, FilledSquareWalksClockwiseFromItsTopLeftCell) {
    // In picture units: the square 40…119 x 60…139, i.e. cells 20…59 x 30…69.
    Bitmap picture(512, 512);
    picture.fillRect(40, 60, 80, 80, 0xFF336699);
    auto outline = BitmapTracer::findOutline(picture, 8);
    ASSERT_TRUE(outline);
    // A point every 8 cells along straight edges; the last less than 8 before the start.
    EXPECT_EQ(*outline, everyNth(squareEdge(20, 30, 40), 8));
    EXPECT_EQ(outline->size(), 2u * 20);
    EXPECT_EQ(outline->at(0), 40);
    EXPECT_EQ(outline->at(1), 60);
    EXPECT_EQ(outline->at(2), 56); // going right first: clockwise on the screen
    EXPECT_EQ(outline->at(3), 60);

    // The same square as a drawing in its own coordinates.
    auto shape = platform::vector::Shape::create();
    shape->graphics().beginFill(0x00FF00);
    shape->graphics().drawRect(40, 60, 80, 80);
    EXPECT_EQ(BitmapTracer::findOutline(*shape, 8), outline);

    // A bitmap of another size covers the same 512-unit square.
    Bitmap small(256, 256);
    small.fillRect(20, 30, 40, 40, 0xFF000000);
    EXPECT_EQ(BitmapTracer::findOutline(small, 8), outline);
}

TEST(FindOutline, DiagonalEdgesGiveAPointEverySixSteps) {
    // A diamond of radius 30 round cell (100, 100): every edge step is diagonal.
    auto grid = emptyGrid();
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            if (std::abs(x - 100) + std::abs(y - 100) <= 30) setCell(grid, x, y);
    auto outline = BitmapTracer::findOutline(grid, 8);
    ASSERT_TRUE(outline);
    ASSERT_EQ(outline->size(), 2u * 20); // 120 diagonal steps, one point every 6
    for (int k = 0; k <= 5; ++k) {       // up the upper-left edge to the top corner
        EXPECT_EQ(outline->at(2 * k), (70 + 6 * k) * 2) << k;
        EXPECT_EQ(outline->at(2 * k + 1), (100 - 6 * k) * 2) << k;
    }
    EXPECT_EQ(outline->at(12), (100 + 6) * 2); // on down the upper-right edge
    EXPECT_EQ(outline->at(13), (70 + 6) * 2);
}

TEST(FindOutline, FollowsOnlyTheOuterEdgeOfTheFirstRegion) {
    auto grid = emptyGrid();
    // A ring (hole inside) and, further right, a second block that the walk never reaches.
    for (int y = 10; y < 30; ++y)
        for (int x = 10; x < 30; ++x)
            if (x < 14 || x > 25 || y < 14 || y > 25) setCell(grid, x, y);
    for (int y = 10; y < 30; ++y)
        for (int x = 100; x < 120; ++x) setCell(grid, x, y);
    auto outline = BitmapTracer::findOutline(grid, 1);
    ASSERT_TRUE(outline);
    EXPECT_EQ(*outline, everyNth(squareEdge(10, 10, 20), 1));

    // Spacing in cells: the accumulated length, not the count of steps, decides.
    EXPECT_EQ(BitmapTracer::findOutline(grid, 2.5)->size(), 2u * 26); // 76 steps, a point every 3
}

TEST(FindOutline, LoneCellAndEdgeCells) {
    auto grid = emptyGrid();
    setCell(grid, 7, 9);
    EXPECT_EQ(BitmapTracer::findOutline(grid, 8), (Outline{14, 18}));

    // Regions touching the borders of the grid: cells outside count as not solid.
    auto full = emptyGrid();
    std::fill(full.begin(), full.end(), 255);
    auto outline = BitmapTracer::findOutline(full, 255);
    EXPECT_EQ(*outline, everyNth(squareEdge(0, 0, 256), 255));

    // Two cells touching at a corner are one region.
    auto corner = emptyGrid();
    setCell(corner, 5, 5);
    setCell(corner, 6, 6);
    EXPECT_EQ(BitmapTracer::findOutline(corner, 1), (Outline{10, 10, 12, 12}));

    EXPECT_FALSE(BitmapTracer::findOutline(BitmapTracer::Grid(10, 255), 8)); // not a 256 x 256 grid
}

namespace {

Outline ring(std::size_t n) {
    Outline pts;
    for (std::size_t i = 0; i < n; ++i) {
        pts.push_back(256 + 100 * std::cos(2 * M_PI * i / n));
        pts.push_back(256 + 100 * std::sin(2 * M_PI * i / n));
    }
    return pts;
}

struct Dash {
    double fromX, fromY, cx, cy, toX, toY;
    bool operator==(const Dash&) const = default;
};

std::vector<Dash> dashesOf(const platform::vector::PathElement& e) {
    std::vector<Dash> out;
    double px = 0, py = 0;
    for (const auto& c : e.commands) {
        if (c.op == Op::Move) px = c.x1, py = c.y1;
        if (c.op == Op::Quad) {
            out.push_back({px, py, c.x1, c.y1, c.x2, c.y2});
            px = c.x2, py = c.y2;
        }
    }
    return out;
}

} // namespace

TEST(MakeOutlineShape, DashesGroupThePointsInThrees) {
    struct Case {
        std::size_t points;
        std::vector<std::array<std::size_t, 3>> dashes;
    } cases[] = {
        {7, {{0, 1, 2}, {3, 4, 5}}},            // the seventh point belongs to no dash
        {8, {{0, 1, 2}, {3, 4, 5}, {6, 7, 0}}}, // the last dash closes on the first point
        {9, {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}}},
        {2, {{0, 1, 0}}},
        {1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.points);
        const Outline pts = ring(c.points);
        auto shape = OutlineShape::fromOutline(pts);
        const auto& elements = shape->graphics().elements();
        ASSERT_EQ(elements.size(), c.dashes.empty() ? 1u : 2u);

        const auto& body = elements[0];
        EXPECT_EQ(body.fill.kind, platform::vector::Fill::Kind::Solid);
        EXPECT_EQ(body.fill.color, 0xEEEEEEu);
        EXPECT_EQ(body.fill.alpha, 1);
        EXPECT_EQ(body.fill.winding, platform::vector::Winding::EvenOdd);
        EXPECT_TRUE(body.line.on);
        EXPECT_EQ(body.line.width, 20);
        EXPECT_EQ(body.line.color, 0xEEEEEEu);
        EXPECT_EQ(body.line.caps, platform::vector::CapsStyle::Round);
        EXPECT_EQ(body.line.joints, platform::vector::JointStyle::Round);
        std::size_t lines = 0;
        for (const auto& cmd : body.commands) lines += cmd.op == Op::Line;
        EXPECT_EQ(lines, c.points); // through every point and back to the first
        EXPECT_EQ(body.commands.back().x1, pts[0]);
        EXPECT_EQ(body.commands.back().y1, pts[1]);

        if (c.dashes.empty()) continue;
        const auto& dashes = elements[1];
        EXPECT_EQ(dashes.fill.kind, platform::vector::Fill::Kind::None);
        EXPECT_EQ(dashes.line.width, 10);
        EXPECT_EQ(dashes.line.color, 0x9F918Eu);
        EXPECT_EQ(dashes.line.caps, platform::vector::CapsStyle::None);
        std::vector<Dash> expected;
        for (const auto& d : c.dashes)
            expected.push_back(
                {pts[2 * d[0]], pts[2 * d[0] + 1], pts[2 * d[1]], pts[2 * d[1] + 1], pts[2 * d[2]], pts[2 * d[2] + 1]});
        EXPECT_EQ(dashesOf(dashes), expected);
    }
}

TEST(MakeOutlineShape, DrawsTheSilhouetteOfAPicture) {
    EXPECT_TRUE(OutlineShape::makeOutlineShape(Bitmap(512, 512))->graphics().empty());

    Bitmap picture(512, 512);
    picture.fillRect(100, 100, 312, 312, 0xFFFF0000);
    auto shape = OutlineShape::makeOutlineShape(picture);
    Bitmap drawn(512, 512);
    platform::vector::draw(*shape, drawn);
    EXPECT_EQ(drawn.getPixel(256, 256), 0xFFEEEEEEu); // inside: light grey
    EXPECT_EQ(drawn.getPixel(92, 300), 0xFFEEEEEEu);  // the thick stroke reaches past the edge
    EXPECT_EQ(drawn.getPixel(60, 60), 0u);            // well outside: nothing
    // Somewhere on the edge a dash shows in its darker colour.
    int dashPixels = 0;
    for (int y = 96; y < 106; ++y)
        for (int x = 100; x < 412; ++x) dashPixels += drawn.getPixel(x, y) == 0xFF9F918Eu;
    EXPECT_GT(dashPixels, 100);
}
