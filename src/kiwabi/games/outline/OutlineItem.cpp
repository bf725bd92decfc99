// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/games/outline/OutlineItem.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kiwabi/collections/GameItem.h"
#include "zuvo/easing/EaseAny.h"

namespace kiwabi {

// Places a picture by its centre and answers whether a point presses it and whether two tilted
// pictures would cover each other. Both answers rest on a coarse mask that fromGrid builds from a
// traced grid: covers reads the widened cells, overlap the drawn ones after footprintAt has ruled
// out distant pairs. Without a mask the whole 256-unit square counts. Moves run as a pair of
// tweens that moveTo starts and stopMoving ends, so moveTo needs the item to be owned by a
// shared_ptr.
OutlineItem::OutlineItem(std::shared_ptr<GameItem> item)
    : glim::GlimImage(item ? item->Image : nullptr, true), Item(std::move(item)) {
    std::string id = Item ? Item->ID : std::string();
    ID = "OutlinePicture:" + id;
    Represents = "outline picture " + id;
    interactive = false;
    setOffsetX(CENTRE);
    setOffsetY(CENTRE);
    setScaleX(SCALE);
    setScaleY(SCALE);
}

std::shared_ptr<const OutlineItem::Mask> OutlineItem::Mask::fromGrid(const BitmapTracer::Grid& grid) {
    constexpr int N = BitmapTracer::GRID_SIZE, STEP = N / CELLS;
    if (grid.size() != std::size_t(N) * N) return nullptr;
    auto mask = std::make_shared<Mask>();
    std::vector<bool> drawn(std::size_t(CELLS) * CELLS, false);
    // The box starts inside out, so a maxX still at -1 after the scan means that no cell was
    // solid.
    int minX = N, minY = N, maxX = -1, maxY = -1;
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x)
            if (grid[std::size_t(y) * N + x] >= BitmapTracer::SOLID) {
                // One solid point is enough to mark its whole cell. With a cell 8 wide, the point
                // x = 100, y = 20 falls in column 12 of row 2, index 2 * 32 + 12 = 76.
                drawn[std::size_t(y / STEP) * CELLS + std::size_t(x / STEP)] = true;
                minX = std::min(minX, x), minY = std::min(minY, y), maxX = std::max(maxX, x), maxY = std::max(maxY, y);
            }
    if (maxX < 0) return nullptr; // nothing drawn: the whole square counts
    // One grid cell is one of the picture's 256 units.
    mask->Opaque = glim::Rectangle::fromEdges(minX, minY, maxX + 1, maxY + 1);
    mask->Drawn = drawn;
    mask->Covered.assign(drawn.size(), false);
    for (int y = 0; y < CELLS; ++y)
        for (int x = 0; x < CELLS; ++x) {
            if (!drawn[std::size_t(y) * CELLS + std::size_t(x)]) continue;
            // Clamped to the grid, so a drawn cell in the corner (0, 0) widens to 3 x 3 cells,
            // while one well inside widens to 5 x 5.
            for (int v = std::max(0, y - SLACK); v <= std::min(CELLS - 1, y + SLACK); ++v)
                for (int u = std::max(0, x - SLACK); u <= std::min(CELLS - 1, x + SLACK); ++u)
                    mask->Covered[std::size_t(v) * CELLS + std::size_t(u)] = true;
        }
    return mask;
}

bool OutlineItem::covers(double x, double y) {
    double u, v;
    getInverseLocalTransform().transform(x, y, u, v);
    // The far edges are excluded because 256 / 8 would give cell 32, one past the last.
    if (u < 0 || v < 0 || u >= 2 * CENTRE || v >= 2 * CENTRE) return false;
    if (!DrawnMask) return true;
    const double cell = 2 * CENTRE / Mask::CELLS;
    return DrawnMask->Covered[std::size_t(v / cell) * Mask::CELLS + std::size_t(u / cell)];
}

// Turns the four corners of the box about the picture's centre and takes their extremes. It uses
// the fixed SCALE, not the scale currently set; covers, by contrast, goes through the live
// transform. Without mask or tilt the box reaches 128 * 0.6 = 76.8 to each side of (x, y).
glim::Rectangle OutlineItem::footprintAt(double x, double y) const {
    const glim::Rectangle box = DrawnMask ? DrawnMask->Opaque : glim::Rectangle{0, 0, 2 * CENTRE, 2 * CENTRE};
    const double a = rotation() * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
    double l = INFINITY, t = INFINITY, r = -INFINITY, b = -INFINITY;
    for (double cx : {box.left(), box.right()})
        for (double cy : {box.top(), box.bottom()}) {
            const double lx = (cx - CENTRE) * SCALE, ly = (cy - CENTRE) * SCALE;
            const double px = x + lx * c - ly * s, py = y + lx * s + ly * c;
            l = std::min(l, px), t = std::min(t, py), r = std::max(r, px), b = std::max(b, py);
        }
    return glim::Rectangle::fromEdges(l, t, r, b);
}

bool OutlineItem::overlap(const OutlineItem& a, double ax, double ay, const OutlineItem& b, double bx, double by) {
    constexpr int N = Mask::CELLS;
    constexpr double CELL = 2 * CENTRE / N;
    auto drawn = [](const OutlineItem& p, int u, int v) {
        return !p.DrawnMask || p.DrawnMask->Drawn[std::size_t(v) * N + std::size_t(u)];
    };
    const double ra = a.rotation() * std::numbers::pi / 180, rb = b.rotation() * std::numbers::pi / 180;
    const double ca = std::cos(ra), sa = std::sin(ra), cb = std::cos(rb), sb = std::sin(rb);
    // Cheap first: boxes apart, parts apart.
    const auto fa = a.footprintAt(ax, ay), fb = b.footprintAt(bx, by);
    // Boxes that only share an edge count as apart. Boxes that meet prove nothing yet, since a
    // turned box also takes in empty corners, so the cells decide.
    if (fa.right() <= fb.left() || fb.right() <= fa.left() || fa.bottom() <= fb.top() || fb.bottom() <= fa.top())
        return false;
    // Each drawn cell of a, sampled at its centre and corners, onto b's cells.
    for (int v = 0; v < N; ++v)
        for (int u = 0; u < N; ++u) {
            if (!drawn(a, u, v)) continue;
            for (double du : {0.5, 0.0, 1.0})
                for (double dv : {0.5, 0.0, 1.0}) {
                    const double lx = ((u + du) * CELL - CENTRE) * SCALE, ly = ((v + dv) * CELL - CENTRE) * SCALE;
                    // The sample relative to b's centre. Untilted, with a at (100, 100) and b at
                    // (160, 100), a's centre gives px = -60, then qu = -60 / 0.6 + 128 = 28, which
                    // is b's column 3.
                    const double px = ax + lx * ca - ly * sa - bx, py = ay + lx * sa + ly * ca - by;
                    // Into b's own units: turned back, unscaled.
                    const double qu = (px * cb + py * sb) / SCALE + CENTRE, qv = (-px * sb + py * cb) / SCALE + CENTRE;
                    // Must come before the conversion to int, which rounds towards zero and would
                    // put a sample just left of b into column 0.
                    if (qu < 0 || qv < 0 || qu >= 2 * CENTRE || qv >= 2 * CENTRE) continue;
                    if (drawn(b, int(qu / CELL), int(qv / CELL))) return true;
                }
        }
    return false;
}

void OutlineItem::moveTo(double x, double y, double duration, const zuvo::Easer& easeX, const zuvo::Easer& easeY) {
    stopMoving();
    auto self = std::static_pointer_cast<OutlineItem>(shared_from_this());
    auto alongX = zuvo::EaseAny::start(self, easeX, duration);
    // Starts from where the picture is now, so a move cut short carries on without a jump.
    alongX->add("x", this->x(), x);
    auto alongY = zuvo::EaseAny::start(self, easeY, duration);
    alongY->add("y", this->y(), y);
    Moves = {alongX, alongY};
}

void OutlineItem::stopMoving() {
    for (auto& move : Moves)
        if (auto running = move.lock()) running->stop();
    Moves.clear();
}

bool OutlineItem::isMoving() const {
    // Either axis still running counts as moving; a tween that no longer exists counts as
    // finished.
    for (auto& move : Moves)
        if (auto running = move.lock(); running && !running->isStopped()) return true;
    return false;
}

void OutlineItem::markPlaced() {
    Represents = "outline picture " + (Item ? Item->ID : std::string()) + " placed";
}

} // namespace kiwabi
