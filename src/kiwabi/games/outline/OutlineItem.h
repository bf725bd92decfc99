#pragma once
// One picture of the outline game: the item's picture at 0.6 of its 256 units, its position
// being its centre, tilted like its silhouette for the whole game. It takes no touches
// itself; the game finds it under the finger by distance.
//
// The automation sees it as ID "OutlinePicture:<item ID>" and, in what it stands for,
// "outline picture <item ID>", or "outline picture <item ID> placed" once it lies on its
// silhouette.
#include <memory>
#include <vector>

#include "glim/display/GlimImage.h"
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

    explicit OutlineItem(std::shared_ptr<GameItem> item);

    // Moves the picture to (x, y) with one tween per axis (a drop may bounce on y alone);
    // any move still running is stopped first.
    void moveTo(double x, double y, double duration, const zuvo::Easer& easeX, const zuvo::Easer& easeY);
    // Stops the moves running on it, so that it stays under the finger that takes it.
    void stopMoving();
    bool isMoving() const;
    void markPlaced();

    std::shared_ptr<GameItem> Item;
    double StartX = 0, StartY = 0; // its place in the tray

private:
    // Weak: a tween holds its target, and a stopped one keeps holding it.
    std::vector<std::weak_ptr<zuvo::EaseAny>> Moves;
};

} // namespace kiwabi
