// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/games/Games.h"

#include "kiwabi/games/memory/MemoryGame.h"
#include "kiwabi/games/outline/OutlineGame.h"
#include "kiwabi/games/puzzle/PuzzleGame.h"
#include "kiwabi/games/trace/TraceGame.h"

namespace kiwabi::games {

void installAll() {
    MemoryGame::install();
    OutlineGame::install();
    PuzzleGame::install();
    TraceGame::install();
}

} // namespace kiwabi::games
