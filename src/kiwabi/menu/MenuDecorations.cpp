// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/menu/MenuDecorations.h"

#include <map>
#include <string>

#include "glim/display/GlimImage.h"
#include "glim/display/GlimObjectContainer.h"
#include "kiwabi/assets/Images.h"
#include "kiwabi/outline/BitmapTracer.h"
#include "kiwabi/outline/OutlineShape.h"
#include "platform/Files.h"
#include "platform/vector/Group.h"
#include "platform/vector/Shape.h"
#include "platform/vector/SvgSheet.h"
#include "zuvo/Console.h"

namespace kiwabi {

using platform::vector::Group;
using platform::vector::Node;

namespace {
// A part of one of the app's sheets, each sheet read once (a trace button takes a dot for
// every point of its outline); an empty group when the sheet cannot be read.
std::shared_ptr<Node> sheetPart(const char* file, const char* part) {
    // The map lives as long as the program and is keyed by the full path. A file that fails to
    // open leaves a null entry, so the next call tries it again and logs again.
    static std::map<std::string, std::shared_ptr<platform::vector::SvgSheet>> read;
    auto path = (platform::Files::appFolder() / "assets" / "art" / file).string();
    auto& sheet = read[path];
    if (!sheet) {
        auto opened = platform::vector::SvgSheet::fromFile(path);
        if (!opened) {
            zuvo::Console::error("Couldn't read drawing " + path + ": " + opened.error());
            return Group::create();
        }
        sheet = *opened;
    }
    if (auto g = sheet->makePart(part)) return g;
    zuvo::Console::error(std::string("Missing drawing ") + part + " in " + path);
    return Group::create();
}

// The picture placed inside a group of its own, so the composition's transforms stay ours.
std::shared_ptr<Group> holding(const std::shared_ptr<Node>& picture, double scale, double x = 0, double y = 0) {
    auto g = Group::create();
    // The scale and position are set on the picture itself, overwriting what it had, while the
    // returned group keeps its own transform untouched.
    g->addChild(picture);
    picture->setScale(scale);
    picture->setX(x);
    picture->setY(y);
    return g;
}
} // namespace

std::shared_ptr<Node> MenuDecorations::puzzlePiece() {
    return sheetPart("puzzle.svg", "Piece3");
}
std::shared_ptr<Node> MenuDecorations::traceDot() {
    return sheetPart("dot.svg", "dot");
}

void MenuDecorations::miniCards(glim::GlimObjectContainer& button) {
    // Four mini-cards; the item's picture lies on the face-up one.
    const std::pair<double, double> spots[] = {{38, 38}, {144, 38}, {38, 144}, {144, 144}};
    for (int i = 0; i < 4; ++i) {
        // Only the first card is face up. Its spot, 38, 38, is also the X, Y that memory()
        // returns, so the two must change together.
        auto mini = std::make_shared<glim::GlimImage>(i == 0 ? Images::Card : Images::CardBack, false);
        mini->ID = i == 0 ? "MiniCard" : "MiniCardBack";
        mini->setScaleX(0.3);
        mini->setScaleY(0.3);
        mini->setX(spots[i].first);
        mini->setY(spots[i].second);
        button.addChild(mini);
    }
}

MenuDecoration MenuDecorations::memory(const std::shared_ptr<Node>& picture) {
    // The 512-unit picture at 0.15 is 76.8 units wide, which is where the bounds come from.
    return {holding(picture, 0.15), {0, 0, 76.8, 76.8}, 38, 38};
}

MenuDecoration MenuDecorations::outline(const std::shared_ptr<Node>& picture) {
    std::shared_ptr<Node> silhouette = OutlineShape::makeOutlineShape(*picture);
    return {holding(silhouette, 0.45), {0, 0, 230.4, 230.4}, 16, 16};
}

MenuDecoration MenuDecorations::puzzle(const std::shared_ptr<Node>& picture) {
    auto piece = puzzlePiece();
    // Measured before the piece is halved below, so the white is drawn at the piece's full size
    // and the mask cuts it down.
    auto pieceBounds = piece->getBounds();

    // White behind the picture wherever the piece would show nothing of it.
    auto content = Group::create();
    auto white = platform::vector::Shape::create();
    white->graphics().beginFill(0xFFFFFF);
    white->graphics().drawRect(pieceBounds.x, pieceBounds.y, pieceBounds.width, pieceBounds.height);
    white->graphics().endFill();
    content->addChild(white);
    content->addChild(picture);
    // Chooses the part of the picture that shows: its point 192, 106 lands on the origin, so the
    // 156 x 216 bounds span x 192 to 348 and y 106 to 322 of it.
    picture->setX(-192);
    picture->setY(-106);

    auto composition = Group::create();
    composition->addChild(content);
    // The piece sits beside the content, not inside it, so its half scale shapes the mask without
    // shrinking the picture.
    composition->addChild(piece);
    piece->setScale(0.5);
    content->setMask(piece);
    return {composition, {0, 0, 156, 216}, 48, 20};
}

MenuDecoration MenuDecorations::trace(const std::shared_ptr<Node>& picture) {
    // Traced before holding() shrinks the picture, so the points are in its unscaled units. The
    // tracer counts spacing in grid cells of 2 units: 48 cells along a straight edge are 96 units,
    // or 43.2 after the 0.45 scale.
    auto points = BitmapTracer::findOutline(*picture, TRACE_DOT_SPACING);

    platform::vector::ColorTransform black;
    // Only the colour multipliers go to zero; alpha is left alone, so the silhouette keeps the
    // picture's shape.
    black.redMultiplier = black.greenMultiplier = black.blueMultiplier = 0;
    picture->setColorTransform(black);
    auto g = holding(picture, 0.45);
    // A picture with no solid cell gives no outline and gets no dots.
    if (points) {
        // The points are a flat list of x, y pairs. Each is scaled like the picture, so 200, 100
        // puts a dot at 90, 45.
        for (std::size_t i = 0; i + 1 < points->size(); i += 2) {
            auto dot = traceDot();
            dot->setScale(0.4);
            dot->setX((*points)[i] * 0.45);
            dot->setY((*points)[i + 1] * 0.45);
            g->addChild(dot);
        }
    }
    return {g, {0, 0, 230.4, 230.4}, 16, 16};
}

} // namespace kiwabi
