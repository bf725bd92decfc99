// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/games/puzzle/PuzzleArt.h"

#include <cmath>
#include <string>

#include "kiwabi/assets/ImageTable.h"
#include "platform/Files.h"
#include "platform/vector/Group.h"
#include "platform/vector/SvgDocument.h"
#include "platform/vector/SvgSheet.h"
#include "zuvo/Console.h"

namespace kiwabi {

namespace {
// Loads the puzzle's drawings, measures the box of each piece and hands the same result to every
// later caller. The result is stored only at the end of get, so a sheet that cannot be read leaves
// nothing behind and the next call starts again. A missing background, frame or piece does not
// stop the load and stays missing for the rest of the run.
std::string artPath(const char* name) {
    return (platform::Files::appFolder() / ImageTable::drawingPath(name)).string();
}
} // namespace

std::shared_ptr<const PuzzleArt> PuzzleArt::get() {
    static std::shared_ptr<const PuzzleArt> loaded;
    if (loaded) return loaded;

    auto sheet = platform::vector::SvgSheet::fromFile(artPath("puzzle"));
    if (!sheet) {
        zuvo::Console::error("Couldn't read the puzzle pieces: " + sheet.error());
        return nullptr;
    }
    auto art = std::make_shared<PuzzleArt>();
    art->Pieces = *sheet;
    for (auto [name, doc] : {std::pair{"puzzlebg", &art->Background}, std::pair{"puzzlehint", &art->Hint}}) {
        if (auto d = platform::vector::SvgDocument::fromFile(artPath(name)))
            *doc = *d;
        else
            zuvo::Console::error(std::string("Couldn't read drawing ") + name + ": " + d.error());
    }
    // Needs Pieces to be set already, because makeShapes reads the sheet through it.
    auto shapes = art->makeShapes();
    for (int i = 0; i < PIECES; ++i) {
        auto shape = shapes->getChildByName("Piece" + std::to_string(i + 1));
        if (!shape) {
            zuvo::Console::error("Missing puzzle piece: Piece" + std::to_string(i + 1));
            // The box stays empty, and the game makes no piece for it.
            continue;
        }
        auto b = shape->getBounds(shapes.get());
        // Rounded outwards so that no edge of the shape is cut off: x = 10.3 with width 20.5
        // becomes 10 to 31.
        art->PieceBounds[std::size_t(i)] = glim::Rectangle::fromEdges(
            std::floor(b.x), std::floor(b.y), std::ceil(b.x + b.width), std::ceil(b.y + b.height));
    }
    loaded = art;
    return loaded;
}

std::shared_ptr<platform::vector::Group> PuzzleArt::makeShapes() const {
    return Pieces->makeSheet();
}

} // namespace kiwabi
