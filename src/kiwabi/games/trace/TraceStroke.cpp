// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/games/trace/TraceStroke.h"

#include <algorithm>
#include <cmath>

#include "glim/display/GlimObjectContainer.h"
#include "glim/lines/GlimLine.h"

namespace kiwabi {

// Turns finger positions into pieces of line, each with a halo holding the same points. begin
// opens the first piece and has to come before moveTo, which takes nothing without one. The last
// point and unit direction carry over from move to move.
TraceStroke::TraceStroke(std::shared_ptr<glim::GlimObjectContainer> lines,
                         std::shared_ptr<glim::GlimObjectContainer> halos, unsigned maxPoints, double width,
                         std::uint32_t colour)
    : Lines(std::move(lines)), Halos(std::move(halos)), MaxPoints(std::max(2u, maxPoints)), Width(width),
      Colour(colour) {}

void TraceStroke::addPiece(unsigned capacity) {
    Current = std::make_shared<glim::GlimLine>(std::max(2u, capacity), Width, Colour);
    Current->ID = "TraceStroke";
    Current->Represents = "trace stroke";
    Lines->addChild(Current);
    Pieces.push_back(Current);
    CurrentHalo = std::make_shared<glim::GlimLine>(std::max(2u, capacity), Width + HALO_EXTRA, Colour);
    CurrentHalo->ID = "TraceStrokeEdge";
    if (Halos) Halos->addChild(CurrentHalo);
    HaloPieces.push_back(CurrentHalo);
}

// Only the lists are emptied; the old lines stay in their containers, out of restart's reach.
void TraceStroke::begin() {
    Pieces.clear();
    HaloPieces.clear();
    Earlier = 0;
    HasLast = HasDir = false;
    addPiece(MaxPoints);
}

void TraceStroke::restart() {
    for (auto& piece : Pieces) {
        piece->removeFromParent();
        piece->dispose();
    }
    for (auto& piece : HaloPieces) {
        piece->removeFromParent();
        piece->dispose();
    }
    begin();
}

unsigned TraceStroke::numPoints() const {
    return Earlier + (Current ? Current->numPoints() : 0);
}

bool TraceStroke::full() const {
    return numPoints() >= MaxPoints;
}

bool TraceStroke::add(double x, double y) {
    // The halo gets a point only once the line has taken it, which keeps the two alike.
    if (!Current->addPoint(x, y)) return false;
    CurrentHalo->addPoint(x, y);
    return true;
}

bool TraceStroke::moveTo(double x, double y, bool exact) {
    if (!Current || full()) return false;
    if (!HasLast) {
        if (!add(x, y)) return false;
        HasLast = true;
        LastX = x, LastY = y;
        return true;
    }
    // With the last point at 100 and the finger resting at 110, x goes to 105, then 107.5; the
    // next step, 1.25, is under MIN_STEP and is skipped.
    const double tx = exact ? x : LastX + (x - LastX) * EASE, ty = exact ? y : LastY + (y - LastY) * EASE;
    const double dx = tx - LastX, dy = ty - LastY, d = std::hypot(dx, dy);
    // Also keeps d above zero for the division below.
    if (d < (exact ? 1e-9 : MIN_STEP)) return false;
    const double ux = dx / d, uy = dy / d;
    // Both directions have length 1, so this sum is the cosine: 0 for a right angle, which
    // continues the piece, and -1 for straight back.
    if (HasDir && ux * DirX + uy * DirY < SHARP_TURN && Current->numPoints() >= 2) {
        // Doubling back: the piece ends at the corner and a new one begins there.
        Earlier += Current->numPoints();
        // Not being full leaves Earlier below MaxPoints, so the subtraction cannot wrap: 120 of
        // 200 used leaves 80, one of them for the repeated corner.
        addPiece(MaxPoints - Earlier);
        add(LastX, LastY);
    }
    if (!add(tx, ty)) return false;
    LastX = tx, LastY = ty;
    DirX = ux, DirY = uy;
    HasDir = true;
    return true;
}

} // namespace kiwabi
