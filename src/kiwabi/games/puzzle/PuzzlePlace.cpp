// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/games/puzzle/PuzzlePlace.h"

namespace kiwabi {

// Builds the marker's ID and description from the number and item, and moves its origin to (x, y),
// so Box is relative to that point.
PuzzlePlace::PuzzlePlace(int number, const std::string& itemID, double x, double y, const glim::Rectangle& box)
    : Box(box) {
    ID = "PuzzlePlace:" + itemID + ":" + std::to_string(number);
    Represents = "place of puzzle piece " + std::to_string(number) + " of " + itemID;
    interactive = false;
    setX(x);
    setY(y);
}

} // namespace kiwabi
