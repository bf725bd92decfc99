// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The games table: one row per game, in the order of the main menu's buttons, and the one
// place that knows every game. A new game is a folder of its own under kiwabi/games and a row
// here; the games never include each other, and outside them only this table includes one.
#include <memory>
#include <vector>

#include "kiwabi/game/Game.h"

namespace glim {
class GlimObjectContainer;
}
namespace platform::vector {
class Node;
}

namespace kiwabi {
struct MenuDecoration;
}

namespace kiwabi::games {

struct Row {
    // What the game is called: the button stands for "start the <Name> game", and the
    // automation reads it as the current game's name.
    const char* Name;
    // The game's button on the main menu: its ID and its place.
    const char* ButtonID;
    double ButtonX, ButtonY;
    // The game, made with its loaded collection.
    std::shared_ptr<Game> (*Make)(const Game::CollectionPtr& collection);
    // What the button shows at once, before an item's picture has come (none: the card alone).
    void (*Underlay)(glim::GlimObjectContainer& button);
    // An item's picture composed for the button.
    MenuDecoration (*Decorate)(const std::shared_ptr<platform::vector::Node>& picture);
};

// Every game, in the order of its button.
const std::vector<Row>& table();

// Makes game k of the table with the loaded collection, stores it in CurrentGame and starts
// it; none for a k that is not in the table.
std::shared_ptr<Game> launch(int k, const Game::CollectionPtr& collection);

} // namespace kiwabi::games
