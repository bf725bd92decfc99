// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/games/Games.h"

#include "kiwabi/games/memory/MemoryGame.h"
#include "kiwabi/games/outline/OutlineGame.h"
#include "kiwabi/games/puzzle/PuzzleGame.h"
#include "kiwabi/games/trace/TraceGame.h"
#include "kiwabi/menu/MenuDecorations.h"

namespace kiwabi::games {

namespace {
// Turns a main-menu position into a running game. Each table row pairs a button's data with one
// instantiation of this template, whose common signature lets games of different classes share a
// single function-pointer column. The launch function below picks a row by index, builds the game
// from the collection and hands it, with the row's name, to Game::launch.
template <class G>
std::shared_ptr<Game> make(const Game::CollectionPtr& collection) {
    return std::make_shared<G>(collection);
}
} // namespace

const std::vector<Row>& table() {
    static const std::vector<Row> rows = {
        {"memory", "MemoryButton", 75, 240, make<MemoryGame>, MenuDecorations::miniCards, MenuDecorations::memory},
        {"outline", "OutlineButton", 437, 240, make<OutlineGame>, nullptr, MenuDecorations::outline},
        {"puzzle", "PuzzleButton", 75, 590, make<PuzzleGame>, nullptr, MenuDecorations::puzzle},
        {"trace", "TraceButton", 437, 590, make<TraceGame>, nullptr, MenuDecorations::trace},
    };
    return rows;
}

std::shared_ptr<Game> launch(int k, const Game::CollectionPtr& collection) {
    const auto& rows = table();
    // The cast to unsigned comes only after negatives are ruled out; with four rows, 0 to 3 pass
    // and 4 gives null.
    if (k < 0 || std::size_t(k) >= rows.size()) return nullptr;
    const auto& row = rows[std::size_t(k)];
    return Game::launch(row.Make(collection), row.Name);
}

} // namespace kiwabi::games
