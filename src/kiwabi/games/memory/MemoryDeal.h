// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the memory game lays out its cards and draws its random values: the grid of five
// rows of four, the deck of pairs, and the off-screen places the cards fly in from and
// off to. Every random value comes from the app's generator (ZuvoUtil), so a seeded run
// deals the same game.
#include <cstddef>
#include <vector>

#include "zuvo/ZuvoUtil.h"

namespace kiwabi {

struct MemoryDeal {
    static constexpr int ROWS = 5;
    static constexpr int COLUMNS = 4;
    static constexpr double CARD_SIZE = 140;
    static constexpr double GAP = 36;
    static constexpr double TOP = 120;
    // The grid is centred on the 768-unit design width: 50.
    static constexpr double LEFT = (768 - (COLUMNS * CARD_SIZE + (COLUMNS - 1) * GAP)) / 2;
    // How many items a game asks its collection for.
    static constexpr std::size_t PAIRS = ROWS * COLUMNS / 2;

    struct Place {
        double X, Y;
    };
    // The top-left corner of card `index`, filling the grid row by row from the top, left to
    // right.
    static Place place(int index) {
        return {LEFT + (index % COLUMNS) * (CARD_SIZE + GAP), TOP + (index / COLUMNS) * (CARD_SIZE + GAP)};
    }

    // The selection followed by the same items again, shuffled: each item on exactly two
    // cards. More than PAIRS items are cut to PAIRS (the grid holds no more).
    template <class T> static std::vector<T> deck(std::vector<T> selection) {
        if (selection.size() > PAIRS) selection.resize(PAIRS);
        std::vector<T> cards = selection;
        cards.insert(cards.end(), selection.begin(), selection.end());
        zuvo::ZuvoUtil::arrayShuffle(cards);
        return cards;
    }

    // Where a card comes from when it is dealt (or goes to when the game ends): off the left
    // or the right edge, anywhere from above to below the screen, a little turned and shrunk.
    struct Flight {
        double X, Y, Rotation, ScaleX, ScaleY, Duration;
    };
    static Flight drawFlight() {
        using U = zuvo::ZuvoUtil;
        Flight f{};
        f.X = U::randBoolean() ? U::randRange(-340, -140) : U::randRange(768, 968);
        f.Y = U::randRange(-340, 1224);
        f.Rotation = U::randRangeFloat(-30, 30);
        f.ScaleX = U::randRangeFloat(0.8, 1);
        f.ScaleY = U::randRangeFloat(0.8, 1);
        f.Duration = U::randRangeFloat(0.2, 0.55);
        return f;
    }
};

} // namespace kiwabi
