// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One jigsaw piece of the puzzle game: the piece's picture, centred on the piece's origin, so
// that the piece grows about its middle and lands when its origin reaches its true place.
// In the tray it waits at half size; the game picks it up, drags it and lets it go.
//
// The automation sees a piece as ID "PuzzlePiece:<item ID>:<n>" and, in what it stands for,
// "puzzle piece <n> of <item ID> in tray", "... held" or "... in place" (n is 1 to 6, the
// piece's shape in the puzzle art).
#include <memory>
#include <string>

#include "glim/display/GlimObjectContainer.h"

namespace glim {
class GlimImage;
class GlimTexture;
class GlimTexturePage;
} // namespace glim
namespace zuvo {
class EaseAny;
}

namespace kiwabi {

class PuzzlePiece : public glim::GlimObjectContainer {
public:
    enum class State { Tray, Held, Placed };

    // The scale of a piece in the tray.
    static constexpr double Scale = 0.5;

    PuzzlePiece(std::shared_ptr<glim::GlimTexture> texture, int number, std::string itemID);

    std::shared_ptr<glim::GlimImage> Image;
    int HalfWidth = 0, HalfHeight = 0;
    int StartX = 0, StartY = 0;
    int TargetX = 0, TargetY = 0;

    int number() const { return Number; }
    State state() const { return PieceState; }
    void setState(State state);
    // The page the piece's picture lies on, which the game releases.
    glim::GlimTexturePage* page() const;

    // The piece's one running tween (rising, returning or landing); a new one stops the last.
    void move(const std::shared_ptr<zuvo::EaseAny>& motion);
    void stopMoving();

private:
    int Number;
    std::string ItemID;
    State PieceState = State::Tray;
    std::weak_ptr<zuvo::EaseAny> Motion; // the tween holds the piece
};

} // namespace kiwabi
