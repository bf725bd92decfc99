// SPDX-License-Identifier: GPL-3.0-or-later
// The memory game's grid, deck and flight values, without a stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "kiwabi/games/memory/MemoryDeal.h"
#include "zuvo/ZuvoUtil.h"

using kiwabi::MemoryDeal;

TEST(MemoryDeal, GridFillsRowByRowFromTheTopLeft) {
    struct Case {
        int Index;
        double X, Y;
    };
    // Four cards to a row, 176 apart both ways. Card 9 is in row 9 / 4 = 2, column 1, so X is 50 +
    // 176 = 226 and Y is 120 + 2 * 176 = 472.
    const Case cases[] = {{0, 50, 120},  {1, 226, 120}, {3, 578, 120}, {4, 50, 296},
                          {5, 226, 296}, {9, 226, 472}, {16, 50, 824}, {19, 578, 824}};
    for (const auto& c : cases) {
        auto p = MemoryDeal::place(c.Index);
        EXPECT_DOUBLE_EQ(p.X, c.X) << "card " << c.Index;
        EXPECT_DOUBLE_EQ(p.Y, c.Y) << "card " << c.Index;
    }
    EXPECT_EQ(MemoryDeal::PAIRS, 10u);
    // The last card's bottom-right corner stays inside the design width.
    auto last = MemoryDeal::place(19);
    // The right margin must equal the left one: card 19 starts at 578, and 768 - (578 + 140) = 50.
    EXPECT_DOUBLE_EQ(768 - (last.X + MemoryDeal::CARD_SIZE), MemoryDeal::LEFT);
}

TEST(MemoryDeal, DeckHoldsEveryChosenItemTwice) {
    zuvo::ZuvoUtil::seedRandom(11);
    // Covers no items, fewer than PAIRS, exactly PAIRS and more. With 14 items, 10 are dealt,
    // which makes 20 cards.
    for (int n : {0, 1, 3, 7, 10, 14}) {
        std::vector<std::string> selection;
        for (int i = 0; i < n; ++i) selection.push_back("item" + std::to_string(i));
        auto deck = MemoryDeal::deck(selection);
        std::size_t pairs = std::min<std::size_t>(std::size_t(n), MemoryDeal::PAIRS);
        ASSERT_EQ(deck.size(), 2 * pairs) << n << " items";
        std::map<std::string, int> count;
        for (auto& card : deck) ++count[card];
        EXPECT_EQ(count.size(), pairs);
        for (auto& [item, k] : count) EXPECT_EQ(k, 2) << item << " of " << n;
    }
}

TEST(MemoryDeal, DeckIsShuffledReproduciblyFromTheSeed) {
    std::vector<int> selection{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    zuvo::ZuvoUtil::seedRandom(5);
    auto a = MemoryDeal::deck(selection);
    // Dealing draws from the shared generator, so it has to be seeded again before the second
    // deal.
    zuvo::ZuvoUtil::seedRandom(5);
    auto b = MemoryDeal::deck(selection);
    EXPECT_EQ(a, b);
    std::vector<int> unshuffled = selection;
    unshuffled.insert(unshuffled.end(), selection.begin(), selection.end());
    EXPECT_NE(a, unshuffled);
    // The two cards of a pair are not always one row of the deck apart, as they were before.
    int apart = 0;
    // Counts positions where card i matches card i + 10. In an unshuffled deck all ten match, so a
    // smaller count means at least one pair was split.
    for (std::size_t i = 0; i < 10; ++i) apart += a[i] == a[i + 10];
    EXPECT_LT(apart, 10);
}

TEST(MemoryDeal, FlightsStartOffScreenInTheirRanges) {
    zuvo::ZuvoUtil::seedRandom(3);
    // Of 2000 flights about 1000 should come from each side, with a standard deviation near 22, so
    // the limit of 850 below leaves wide room for chance.
    int left = 0, right = 0;
    for (int i = 0; i < 2000; ++i) {
        auto f = MemoryDeal::drawFlight();
        EXPECT_EQ(f.X, std::floor(f.X));
        EXPECT_EQ(f.Y, std::floor(f.Y));
        // A card 140 wide that starts left of -140 ends before the page's left edge; one that
        // starts at 768 or beyond is past its right edge.
        bool isLeft = f.X >= -340 && f.X < -140;
        bool isRight = f.X >= 768 && f.X < 968;
        ASSERT_TRUE(isLeft || isRight) << f.X;
        left += isLeft;
        right += isRight;
        // Y may fall within the page's height, because X alone already keeps the card out of
        // sight.
        EXPECT_GE(f.Y, -340);
        EXPECT_LT(f.Y, 1224);
        EXPECT_GE(f.Rotation, -30);
        EXPECT_LT(f.Rotation, 30);
        for (double s : {f.ScaleX, f.ScaleY}) {
            EXPECT_GE(s, 0.8);
            EXPECT_LT(s, 1);
        }
        EXPECT_GE(f.Duration, 0.2);
        EXPECT_LT(f.Duration, 0.55);
    }
    // A fair coin picks the side.
    EXPECT_GT(left, 850);
    EXPECT_GT(right, 850);
}
