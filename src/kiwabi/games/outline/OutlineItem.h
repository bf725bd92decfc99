// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One picture of the outline game: the item's picture at 0.6 of its 256 units, its position
// being its centre, tilted like its silhouette for the whole game. It takes no touches
// itself; the game finds it under the finger by distance.
//
// The automation sees it as ID "OutlinePicture:<item ID>" and, in what it stands for,
// "outline picture <item ID>", or "outline picture <item ID> placed" once it lies on its
// silhouette.
#include <memory>
#include <optional>
#include <vector>

#include "glim/display/GlimImage.h"
#include "glim/display/Rectangle.h"
#include "kiwabi/outline/BitmapTracer.h"
#include "zuvo/easing/Easers.h"

namespace zuvo {
class EaseAny;
}

namespace kiwabi {

class GameItem;

class OutlineItem : public glim::GlimImage {
public:
    static constexpr double SCALE = 0.6;
    static constexpr double CENTRE = 128; // half the picture's 256 units

    // Where a picture is drawn, in its own 256 units: a coarse grid of the cells it covers,
    // widened by a finger's slack, and the box round its opaque part.
    struct Mask {
        static constexpr int CELLS = 32;   // per side; a cell is 8 of the picture's 256 units
        static constexpr int SLACK = 2;    // cells of slack round the drawn part
        std::vector<bool> Drawn;           // CELLS x CELLS, row by row: cells the picture covers
        std::vector<bool> Covered;         // the same widened by the slack: where a press takes it
        glim::Rectangle Opaque{0, 0, 256, 256};
        static std::shared_ptr<const Mask> fromGrid(const BitmapTracer::Grid& grid);
    };

    explicit OutlineItem(std::shared_ptr<GameItem> item);

    // Whether the point, in the parent's units, lies on the drawn part of the picture (the
    // whole picture square without a mask).
    bool covers(double x, double y);
    // The box round the drawn part as it stands in the parent, turned and scaled, were the
    // picture at (x, y).
    glim::Rectangle footprintAt(double x, double y) const;
    // Whether the drawn parts of a at (ax, ay) and b at (bx, by) cover each other anywhere (a
    // cell of one on a cell of the other), each turned as it is.
    static bool overlap(const OutlineItem& a, double ax, double ay, const OutlineItem& b, double bx, double by);

    // Moves the picture to (x, y) with one tween per axis (a drop may bounce on y alone);
    // any move still running is stopped first.
    void moveTo(double x, double y, double duration, const zuvo::Easer& easeX, const zuvo::Easer& easeY);
    // Stops the moves running on it, so that it stays under the finger that takes it.
    void stopMoving();
    bool isMoving() const;
    void markPlaced();

    std::shared_ptr<GameItem> Item;
    double StartX = 0, StartY = 0; // its place in the tray
    std::shared_ptr<const Mask> DrawnMask;

private:
    // Weak: a tween holds its target, and a stopped one keeps holding it.
    std::vector<std::weak_ptr<zuvo::EaseAny>> Moves;
};

} // namespace kiwabi
