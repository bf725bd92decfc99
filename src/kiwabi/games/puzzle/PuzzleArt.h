// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The puzzle game's built-in art, read once and kept for the run: the sheet "puzzle" whose six
// parts Piece1 ... Piece6 are the shapes of the pieces in the 650 x 650 picture's coordinates,
// the background "puzzlebg" drawn behind the item's picture, and the frame "puzzlehint". The
// boxes of the six shapes are measured once too, in whole units (out to the next unit).
#include <array>
#include <memory>
#include <optional>

#include "glim/display/Rectangle.h"

namespace platform::vector {
class Group;
class SvgDocument;
class SvgSheet;
} // namespace platform::vector

namespace kiwabi {

class PuzzleArt {
public:
    static constexpr int PIECES = 6;

    // The art, or none (logged) when the pieces' sheet cannot be read; a background or frame
    // that cannot be read is logged and left empty. A failed read is tried again next time.
    static std::shared_ptr<const PuzzleArt> get();

    std::shared_ptr<platform::vector::SvgSheet> Pieces;
    std::shared_ptr<platform::vector::SvgDocument> Background, Hint;
    // The box of Piece<i + 1> in the picture; none for a part missing from the sheet.
    std::array<std::optional<glim::Rectangle>, PIECES> PieceBounds;

    // A new group of the six shapes, each at its registration point, named Piece1 ... Piece6.
    std::shared_ptr<platform::vector::Group> makeShapes() const;
};

} // namespace kiwabi
