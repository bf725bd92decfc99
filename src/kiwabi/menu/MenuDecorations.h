// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pictures on the main menu's game buttons, composed from one item picture (512 x 512
// units) as vector art, ready to be drawn into a texture over Bounds and placed at X, Y on
// the button. The games table (kiwabi/games/Games.h) says which game's button takes which:
//   memory   the picture small, on the face-up one of four mini-cards (miniCards, at once);
//   outline  the picture's grey dashed silhouette;
//   puzzle   the picture seen through the jigsaw piece "Piece3", on white;
//   trace    the picture as a black silhouette ringed with trace dots.
#include <memory>

#include "glim/display/Rectangle.h"

namespace glim {
class GlimObjectContainer;
}
namespace platform::vector {
class Node;
}

namespace kiwabi {

struct MenuDecoration {
    std::shared_ptr<platform::vector::Node> Art;
    glim::Rectangle Bounds;
    double X = 0, Y = 0;
};

class MenuDecorations {
public:
    static constexpr double TRACE_DOT_SPACING = 48;

    // The memory button's four mini-cards, put on it before the picture comes.
    static void miniCards(glim::GlimObjectContainer& button);

    static MenuDecoration memory(const std::shared_ptr<platform::vector::Node>& picture);
    static MenuDecoration outline(const std::shared_ptr<platform::vector::Node>& picture);
    static MenuDecoration puzzle(const std::shared_ptr<platform::vector::Node>& picture);
    static MenuDecoration trace(const std::shared_ptr<platform::vector::Node>& picture);

    // The built-in drawings they use, each file read once: the jigsaw piece "Piece3" and the
    // trace dot (each call a new instance; an empty group when the art cannot be read).
    static std::shared_ptr<platform::vector::Node> puzzlePiece();
    static std::shared_ptr<platform::vector::Node> traceDot();
};

} // namespace kiwabi
