// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One card of the memory game: a back, a blank face and the item's picture on it, held by
// an inner container at the card's centre so that the card turns about its vertical centre
// line (the holder's x scale goes to 0 and back) and pulses about its centre.
//
// The automation sees a card as ID "Card:<item ID>:<deal index>" and, in what it stands
// for, "card <item ID> face down", "card <item ID> face up" or "card <item ID> matched".
#include <memory>
#include <string>

#include "glim/display/GlimObjectContainer.h"

namespace glim {
class GlimImage;
class GlimTexture;
} // namespace glim

namespace zuvo {
class EaseAny;
}

namespace kiwabi {

class GameItem;

class MemoryTile : public glim::GlimObjectContainer {
public:
    static constexpr double TURN_TIME = 0.1; // each half of a turn
    static constexpr double PULSE_TIME = 0.5;
    static constexpr double PULSE_SCALE = 1.3;
    static constexpr double SPARKLE_LIFETIME = 0.1;
    static constexpr std::uint32_t MATCHED_TINT = 0xFF9999;
    // A found card keeps its pink edge, but its picture lies on a white inset, so a pink
    // picture (the pig) still stands out; the inset leaves INSET_MARGIN of pink all round.
    static constexpr double INSET_MARGIN = 12;
    static constexpr double INSET_RADIUS = 14;

    MemoryTile(std::shared_ptr<GameItem> item, double size);

    // Turns the card over in 0.2 seconds; the face changes half way through. Called while
    // the card turns, it turns back the other way from where it is.
    void flip();
    // Marks the card as half of a found pair: it stops taking touches, its face turns pink,
    // its picture lies on a white inset, it pulses twice and sparkles burst behind it.
    void matched();

    bool isTurning() const { return Turning; }
    bool isMatched() const { return Matched; }
    double size() const { return Size; }

    std::shared_ptr<GameItem> Item;
    std::shared_ptr<glim::GlimObjectContainer> Holder;
    std::shared_ptr<glim::GlimImage> CardBack;
    std::shared_ptr<glim::GlimImage> CardFront;
    std::shared_ptr<glim::GlimImage> CardImage;
    // The white inset a found card's picture lies on; its page belongs to the game.
    std::shared_ptr<glim::GlimTexture> MatchedInset;
    bool FaceUp = false;

private:
    void showFace(bool up);
    void describeState();
    void turnOpen(double from);

    double Size;
    bool Turning = false;
    bool Matched = false;
    bool ShowUp = false; // the side the card ends on once it lies still
    std::shared_ptr<zuvo::EaseAny> Turn;
};

} // namespace kiwabi
