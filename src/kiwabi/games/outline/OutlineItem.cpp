/*
 * Shows one item's picture and slides it about with a pair of tweens, one per axis. moveTo stops
 * the pair still listed in Moves before it stores the new one, and stopMoving and isMoving go
 * through the same list, passing over tweens that no longer exist.
 */
#include "kiwabi/games/outline/OutlineItem.h"

#include "kiwabi/collections/GameItem.h"
#include "zuvo/easing/EaseAny.h"

namespace kiwabi {

// The base class is initialised first, so it reads the item before the member takes it over by
// move; the body must use Item.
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

void OutlineItem::moveTo(double x, double y, double duration, const zuvo::Easer& easeX, const zuvo::Easer& easeY) {
    stopMoving();
    auto self = std::static_pointer_cast<OutlineItem>(shared_from_this());
    auto alongX = zuvo::EaseAny::start(self, easeX, duration);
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
    for (auto& move : Moves)
        if (auto running = move.lock(); running && !running->isStopped()) return true;
    return false;
}

void OutlineItem::markPlaced() {
    Represents = "outline picture " + (Item ? Item->ID : std::string()) + " placed";
}

} // namespace kiwabi
