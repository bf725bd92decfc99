// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where one piece of the puzzle belongs: the piece's box at full size around its true place
// in the frame. It draws nothing (the frame's art shows the cuts) and takes no touches; it is
// there so that those who read the display tree find a piece's place as a person sees it.
//
// The automation sees it as ID "PuzzlePlace:<item ID>:<n>", standing for "place of puzzle
// piece <n> of <item ID>".
#include <string>

#include "glim/display/GlimObject.h"

namespace kiwabi {

class PuzzlePlace : public glim::GlimObject {
public:
    // The place of piece `number` at (x, y), covering `box` around that point.
    PuzzlePlace(int number, const std::string& itemID, double x, double y, const glim::Rectangle& box);

    std::optional<glim::Rectangle> getLocalBounds() override { return Box; }

private:
    glim::Rectangle Box;
};

} // namespace kiwabi
