// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/outline/BitmapTracer.h"

#include <cmath>

#include "platform/vector/Bitmap.h"
#include "platform/vector/Draw.h"
#include "platform/vector/Node.h"

namespace kiwabi {

namespace {

constexpr int N = BitmapTracer::GRID_SIZE;

// Clockwise on the y-down grid, starting to the right.
constexpr int DX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int DY[8] = {0, 1, 1, 1, 0, -1, -1, -1};

int directionOf(int dx, int dy) {
    for (int d = 0; d < 8; ++d)
        if (DX[d] == dx && DY[d] == dy) return d;
    return 0;
}

BitmapTracer::Grid alphaOf(const platform::Bitmap& cells) {
    BitmapTracer::Grid grid(static_cast<std::size_t>(N) * N);
    for (int y = 0; y < N; ++y) {
        const std::uint32_t* row = cells.row(y);
        for (int x = 0; x < N; ++x) grid[static_cast<std::size_t>(y) * N + x] = static_cast<std::uint8_t>(row[x] >> 24);
    }
    return grid;
}

} // namespace

BitmapTracer::Grid BitmapTracer::coverageGrid(const platform::Bitmap& picture) {
    // Half size, nearest pixel: a cell takes the coverage of one pixel of its 2 x 2 block.
    platform::Bitmap cells(N, N, true);
    const double sx = double(N) / picture.width(), sy = double(N) / picture.height();
    cells.draw(picture, platform::Matrix::scaling(sx, sy), false);
    return alphaOf(cells);
}

BitmapTracer::Grid BitmapTracer::coverageGrid(const platform::vector::Node& picture) {
    platform::Bitmap cells(N, N, true);
    const double s = double(N) / PICTURE_SIZE;
    platform::vector::draw(picture, cells, platform::Matrix::scaling(s, s), false, platform::vector::Quality::Low);
    return alphaOf(cells);
}

std::optional<BitmapTracer::Outline> BitmapTracer::findOutline(const Grid& grid, double segmentLen) {
    if (grid.size() != static_cast<std::size_t>(N) * N) return std::nullopt;
    auto solid = [&grid](int x, int y) {
        return x >= 0 && y >= 0 && x < N && y < N && grid[static_cast<std::size_t>(y) * N + x] >= SOLID;
    };

    int sx = -1, sy = -1;
    for (int x = 0; x < N && sx < 0; ++x)
        for (int y = 0; y < N; ++y)
            if (solid(x, y)) {
                sx = x;
                sy = y;
                break;
            }
    if (sx < 0) return std::nullopt;

    Outline points = {double(sx * 2), double(sy * 2)};
    int cx = sx, cy = sy;
    int bx = sx, by = sy - 1; // above the start: scanned already, or outside the grid
    double length = 0;
    // Every state of the walk is a cell and one of its eight sides; more steps than that
    // would be a cycle that misses the start.
    const long maxSteps = 8L * N * N;
    for (long step = 0; step < maxSteps; ++step) {
        const int from = directionOf(bx - cx, by - cy);
        int found = -1;
        for (int k = 1; k <= 8; ++k) {
            const int d = (from + k) % 8;
            if (solid(cx + DX[d], cy + DY[d])) {
                found = d;
                break;
            }
        }
        if (found < 0) return points; // a lone cell: its point alone
        const int before = (found + 7) % 8;
        bx = cx + DX[before];
        by = cy + DY[before];
        cx += DX[found];
        cy += DY[found];
        if (cx == sx && cy == sy) return points;
        length += (DX[found] != 0 && DY[found] != 0) ? std::sqrt(2.0) : 1.0;
        if (length >= segmentLen) {
            points.push_back(cx * 2);
            points.push_back(cy * 2);
            length = 0;
        }
    }
    return points;
}

std::optional<BitmapTracer::Outline> BitmapTracer::findOutline(const platform::Bitmap& picture, double segmentLen) {
    return findOutline(coverageGrid(picture), segmentLen);
}

std::optional<BitmapTracer::Outline> BitmapTracer::findOutline(const platform::vector::Node& picture,
                                                               double segmentLen) {
    return findOutline(coverageGrid(picture), segmentLen);
}

} // namespace kiwabi
