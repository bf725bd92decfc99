// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/games/puzzle/PuzzlePiece.h"

#include "glim/display/GlimImage.h"
#include "glim/texture/GlimTexture.h"
#include "zuvo/easing/EaseAny.h"

namespace kiwabi {

// Centres a piece's picture on its origin, labels the piece for the automation and holds its
// current tween weakly. The constructor ends in setState, which rewrites Represents, so state and
// label change together. Every new tween goes through move, which stops the one before it.
PuzzlePiece::PuzzlePiece(std::shared_ptr<glim::GlimTexture> texture, int number, std::string itemID)
    : Number(number), ItemID(std::move(itemID)) {
    ID = "PuzzlePiece:" + ItemID + ":" + std::to_string(number);
    Image = std::make_shared<glim::GlimImage>(std::move(texture), true);
    Image->ID = "PieceImage";
    if (auto& t = Image->Texture) {
        // Whole units, so that a piece at its true place puts its pixels exactly where the
        // picture has them.
        Image->setX(-t->OffsetX - int(t->Width / 2));
        Image->setY(-t->OffsetY - int(t->Height / 2));
        // Half the size as shown in the tray, in units of the parent: a texture 200 wide gives 50.
        // Without a texture both halves stay 0.
        HalfWidth = int(t->Width * Scale * 0.5);
        HalfHeight = int(t->Height * Scale * 0.5);
    }
    addChild(Image);
    setScaleX(Scale);
    setScaleY(Scale);
    setState(State::Tray);
}

void PuzzlePiece::setState(State state) {
    PieceState = state;
    const char* where = state == State::Tray ? " in tray" : state == State::Held ? " held" : " in place";
    Represents = "puzzle piece " + std::to_string(Number) + " of " + ItemID + where;
}

glim::GlimTexturePage* PuzzlePiece::page() const {
    return Image && Image->Texture ? Image->Texture->Page : nullptr;
}

void PuzzlePiece::move(const std::shared_ptr<zuvo::EaseAny>& motion) {
    stopMoving();
    Motion = motion;
}

void PuzzlePiece::stopMoving() {
    // The tween may have ended and been freed already, and then there is nothing to stop.
    if (auto m = Motion.lock()) m->stop();
    Motion.reset();
}

} // namespace kiwabi
