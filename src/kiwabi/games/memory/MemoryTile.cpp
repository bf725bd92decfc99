// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/games/memory/MemoryTile.h"

#include "glim/controls/GlimTapTarget.h"
#include "glim/display/GlimImage.h"
#include "glim/particles/GlimEmitter.h"
#include "glim/texture/GlimTexture.h"
#include "kiwabi/assets/Images.h"
#include "kiwabi/assets/Particles.h"
#include "kiwabi/collections/GameItem.h"
#include "zuvo/easing/EaseAny.h"
#include "zuvo/easing/Easers.h"

namespace kiwabi {

namespace {
// The card and item textures are 256 logical units square.
constexpr double TEXTURE_SIZE = 256;
} // namespace

MemoryTile::MemoryTile(std::shared_ptr<GameItem> item, double size) : Item(std::move(item)), Size(size) {
    // The card takes a touch on its whole square, also while it is turned edge-on; the area
    // lets the touch go on to the card itself.
    auto area = std::make_shared<glim::GlimTapTarget>(size, size);
    area->ID = "CardArea";
    area->stopClicks = false;
    addChild(area);

    Holder = std::make_shared<glim::GlimObjectContainer>();
    Holder->ID = "Holder";
    Holder->setX(size / 2);
    Holder->setY(size / 2);
    addChild(Holder);

    double scale = size / TEXTURE_SIZE;
    auto make = [&](std::shared_ptr<glim::GlimTexture> texture, const char* id) {
        auto image = std::make_shared<glim::GlimImage>(std::move(texture), true);
        image->ID = id;
        image->setX(-size / 2);
        image->setY(-size / 2);
        image->setScaleX(scale);
        image->setScaleY(scale);
        Holder->addChild(image);
        return image;
    };
    CardBack = make(Images::CardBack, "CardBack");
    CardFront = make(Images::Card, "CardFront");
    CardImage = make(Item ? Item->Image : nullptr, "CardImage");
    showFace(false);
    describeState();
}

void MemoryTile::showFace(bool up) {
    CardBack->visible = !up;
    CardFront->visible = up;
    CardImage->visible = up;
}

void MemoryTile::describeState() {
    std::string id = Item ? Item->ID : std::string();
    // Matched is tested first, because a found card is face up as well.
    Represents = "card " + id + (Matched ? " matched" : FaceUp ? " face up" : " face down");
}

void MemoryTile::flip() {
    // A card touched while it turns goes the other way from where it is: a card turning
    // back is turned up again, with no jump in its width and never showing the wrong side.
    ShowUp = !ShowUp;
    if (Turn) Turn->stop();
    Turn.reset();
    Turning = true;
    const double width = Holder->scaleX();
    if (FaceUp == ShowUp) {
        // Still showing the side it is to end on: it only widens again.
        turnOpen(width);
        return;
    }
    std::weak_ptr<MemoryTile> weak = std::static_pointer_cast<MemoryTile>(shared_from_this());
    Turn = zuvo::EaseAny::start(Holder, zuvo::Easers::linear, TURN_TIME * width,
                                [weak](const std::shared_ptr<zuvo::EaseTarget>&) {
                                    auto self = weak.lock();
                                    if (!self) return;
                                    self->FaceUp = self->ShowUp;
                                    self->showFace(self->FaceUp);
                                    self->describeState();
                                    self->turnOpen(0);
                                });
    Turn->add("scaleX", width, 0);
}

void MemoryTile::turnOpen(double from) {
    std::weak_ptr<MemoryTile> weak = std::static_pointer_cast<MemoryTile>(shared_from_this());
    Turn = zuvo::EaseAny::start(Holder, zuvo::Easers::linear, TURN_TIME * (1 - from),
                                [weak](const std::shared_ptr<zuvo::EaseTarget>&) {
                                    auto self = weak.lock();
                                    if (!self) return;
                                    self->Turning = false;
                                    self->Turn.reset();
                                });
    Turn->add("scaleX", from, 1);
}

void MemoryTile::matched() {
    Matched = true;
    interactive = false;
    CardFront->setTint(MATCHED_TINT);
    if (MatchedInset) {
        auto inset = std::make_shared<glim::GlimImage>(MatchedInset, true);
        inset->ID = "MatchedInset";
        double side = Size - 2 * INSET_MARGIN;
        inset->setWidth(side);
        inset->setHeight(side);
        inset->setX(-side / 2);
        inset->setY(-side / 2);
        // Inserted at the picture's index, so the inset lies above the tinted face and below the
        // picture. Its side of 116 runs from -58 to 58 around the centre.
        Holder->addChildAt(inset, Holder->getChildIndex(CardImage.get()));
    }
    // sine4 runs two full waves and ends where it started: 1, up to 1.3, down to 0.7, ..., 1.
    zuvo::EaseAny::start(Holder, zuvo::Easers::sine4, PULSE_TIME)
        ->add("scaleX", 1, PULSE_SCALE)
        .add("scaleY", 1, PULSE_SCALE);
    if (Particles::SparkleBurst) {
        // The sparkles belong to the card rather than to Holder, so the pulse does not scale them;
        // the card's centre is Size / 2 here, not 0.
        auto sparkles = std::make_shared<glim::GlimEmitter>(Particles::SparkleBurst, SPARKLE_LIFETIME);
        sparkles->ID = "Sparkles";
        sparkles->interactive = false;
        sparkles->setX(Size / 2);
        sparkles->setY(Size / 2);
        // Bottom-most, so the sparkles come out from behind the card.
        addChildAt(sparkles, 0);
    }
    describeState();
}

} // namespace kiwabi
