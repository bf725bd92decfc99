// SPDX-License-Identifier: GPL-3.0-or-later
// The memory game played on a real stage: the deal, the turns, pairs and wrong pairs, the
// end, and the touches that must do nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "FrameFixture.h"
#include "glim/display/GlimImage.h"
#include "glim/particles/GlimEmitter.h"
#include "kiwabi/games/Games.h"
#include "kiwabi/assets/Sounds.h"
#include "kiwabi/collections/GameItem.h"
#include "kiwabi/game/Game.h"
#include "kiwabi/games/memory/MemoryDeal.h"
#include "kiwabi/games/memory/MemoryGame.h"
#include "kiwabi/games/memory/MemoryTile.h"
#include "platform/audio/SoundOutput.h"

namespace {

using kiwabi::Kiwabi;
using kiwabi::MemoryDeal;
using kiwabi::MemoryGame;
using kiwabi::MemoryTile;
using platform::audio::SoundOutput;
using TilePtr = std::shared_ptr<MemoryTile>;

class MemoryGameTest : public kiwabitest::FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(SoundOutput::open(SoundOutput::Kind::Null, loop));
        kiwabi::Sounds::init();
    }
    void TearDown() override {
        FrameFixture::TearDown();
        SoundOutput::close();
    }

    // Starts the game as the main menu does and runs until the page has turned in.
    std::shared_ptr<MemoryGame> start(const std::shared_ptr<kiwabi::Collection>& c) {
        load(c);
        auto game = std::dynamic_pointer_cast<MemoryGame>(kiwabi::games::launch(0, c));
        EXPECT_TRUE(game);
        seconds(0.5);
        frames(1);
        SoundOutput::takePlayed();
        return game;
    }
    void touch(const TilePtr& tile) {
        auto [x, y] = centre(tile);
        tap(x, y);
    }
    static std::vector<std::string> played() {
        std::vector<std::string> labels;
        for (auto& p : SoundOutput::takePlayed()) labels.push_back(p.label);
        return labels;
    }
    // The card holding the same item as `tile`.
    static TilePtr partner(const MemoryGame& game, const TilePtr& tile) {
        for (auto& t : game.tiles())
            if (t != tile && t->Item == tile->Item) return t;
        return nullptr;
    }
    // A card of an item none of the given cards hold.
    static TilePtr other(const MemoryGame& game, std::initializer_list<TilePtr> not_) {
        for (auto& t : game.tiles()) {
            bool fresh = !t->isMatched();
            for (auto& n : not_) fresh = fresh && t->Item != n->Item;
            if (fresh) return t;
        }
        return nullptr;
    }
};

TEST_F(MemoryGameTest, FullCollectionDealsTwentyCardsThatFlyIntoTheGrid) {
    auto animals = builtin("animals");
    ASSERT_TRUE(animals);
    ASSERT_GE(animals->Items.size(), 10u);
    auto game = start(animals);
    ASSERT_TRUE(game);
    const auto& tiles = game->tiles();
    ASSERT_EQ(tiles.size(), 20u);
    EXPECT_EQ(game->TilesActive, 10);
    EXPECT_EQ(game->GameContainer->numChildren(), 20);
    EXPECT_FALSE(game->GameContainer->interactive);
    // Still on their way in.
    int away = 0;
    for (int i = 0; i < 20; ++i) away += tiles[i]->x() != MemoryDeal::place(i).X;
    EXPECT_GT(away, 10);

    seconds(0.6);
    EXPECT_TRUE(game->GameContainer->interactive);
    std::map<const kiwabi::GameItem*, int> count;
    for (int i = 0; i < 20; ++i) {
        const auto& t = tiles[std::size_t(i)];
        auto p = MemoryDeal::place(i);
        EXPECT_DOUBLE_EQ(t->x(), p.X) << i;
        EXPECT_DOUBLE_EQ(t->y(), p.Y) << i;
        EXPECT_DOUBLE_EQ(t->rotation(), 0);
        EXPECT_DOUBLE_EQ(t->scaleX(), 1);
        EXPECT_DOUBLE_EQ(t->scaleY(), 1);
        EXPECT_FALSE(t->FaceUp);
        EXPECT_TRUE(t->CardBack->visible);
        EXPECT_FALSE(t->CardFront->visible);
        EXPECT_FALSE(t->CardImage->visible);
        EXPECT_EQ(t->CardImage->texture(), t->Item->Image);
        EXPECT_DOUBLE_EQ(t->CardBack->scaleX(), 0.546875);
        EXPECT_EQ(t->ID, "Card:" + t->Item->ID + ":" + std::to_string(i));
        EXPECT_TRUE(std::find(animals->Items.begin(), animals->Items.end(), t->Item) != animals->Items.end());
        ++count[t->Item.get()];
    }
    EXPECT_EQ(count.size(), 10u);
    for (auto& [item, n] : count) EXPECT_EQ(n, 2);
}

TEST_F(MemoryGameTest, ThreeItemsMakeSixCardsAndTheGameEndsAfterThreePairs) {
    auto three = firstItems("fruit", 3);
    auto game = start(three);
    ASSERT_TRUE(game);
    const auto tiles = game->tiles();
    ASSERT_EQ(tiles.size(), 6u);
    seconds(0.7);
    // A full row of four and two at the left of the second row.
    std::set<std::pair<double, double>> places;
    for (auto& t : tiles) places.insert({t->x(), t->y()});
    std::set<std::pair<double, double>> expected{{50, 120}, {226, 120}, {402, 120}, {578, 120}, {50, 296}, {226, 296}};
    EXPECT_EQ(places, expected);

    std::set<std::string> names;
    std::set<TilePtr> done;
    for (auto& t : tiles) {
        if (done.count(t)) continue;
        auto p = partner(*game, t);
        ASSERT_TRUE(p);
        touch(t);
        touch(p);
        seconds(0.6);
        done.insert(t);
        done.insert(p);
        EXPECT_TRUE(t->isMatched());
        EXPECT_TRUE(p->isMatched());
        for (auto& label : played()) names.insert(label);
        names.erase("");
    }
    EXPECT_EQ(game->TilesActive, 0);
    std::set<std::string> ids;
    for (auto& item : three->Items) ids.insert(item->ID);
    EXPECT_EQ(names, ids) << "each pair says its item's name";
    EXPECT_FALSE(game->isCelebrating());

    // Two seconds after the last pair was judged the cards fly off and the celebration
    // starts at once.
    seconds(1.8);
    EXPECT_FALSE(game->isCelebrating());
    EXPECT_EQ(game->GameContainer->numChildren(), 6);
    seconds(0.2);
    EXPECT_TRUE(game->isCelebrating());
    EXPECT_FALSE(game->GameContainer->interactive);
    EXPECT_GT(game->GameContainer->numChildren(), 0) << "the flight has only begun";
    auto sounds = played();
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), "fanfare"), sounds.end());
    seconds(0.6);
    EXPECT_EQ(game->GameContainer->numChildren(), 0);
}

TEST_F(MemoryGameTest, TouchesDuringTheDealOnTheWaitingCardAndDuringTheJudgementDoNothing) {
    auto game = start(builtin("vehicles"));
    ASSERT_TRUE(game);
    const auto tiles = game->tiles();
    ASSERT_EQ(tiles.size(), 20u);
    auto a = tiles[0];

    // While the cards fly in.
    seconds(0.2);
    auto p = MemoryDeal::place(0);
    tap(p.X + 70, p.Y + 70);
    seconds(0.1);
    for (auto& t : tiles) EXPECT_FALSE(t->FaceUp);
    EXPECT_FALSE(game->CurrentlyFlipped);

    seconds(0.4);
    touch(a);
    seconds(0.25);
    EXPECT_TRUE(a->FaceUp);
    EXPECT_TRUE(a->CardImage->visible);
    EXPECT_EQ(game->CurrentlyFlipped, a);

    // The waiting card again: it neither turns back nor counts as a pair.
    touch(a);
    seconds(0.25);
    EXPECT_TRUE(a->FaceUp);
    EXPECT_EQ(game->CurrentlyFlipped, a);
    EXPECT_FALSE(game->isJudging());
    EXPECT_TRUE(game->GameContainer->interactive);

    auto b = other(*game, {a});
    auto c = other(*game, {a, b});
    ASSERT_TRUE(b && c);
    touch(b);
    EXPECT_TRUE(game->isJudging());
    EXPECT_FALSE(game->GameContainer->interactive);
    touch(c);
    touch(partner(*game, a));
    seconds(0.2);
    EXPECT_FALSE(c->FaceUp);
    EXPECT_FALSE(partner(*game, a)->FaceUp);
    EXPECT_TRUE(b->FaceUp);

    // The wrong pair: "wrong", both turn back, nobody waits.
    seconds(0.3);
    auto sounds = played();
    EXPECT_EQ(sounds, std::vector<std::string>{"wrong"});
    EXPECT_FALSE(game->CurrentlyFlipped);
    EXPECT_TRUE(game->GameContainer->interactive);
    seconds(0.25);
    EXPECT_FALSE(a->FaceUp);
    EXPECT_FALSE(b->FaceUp);
    EXPECT_TRUE(a->CardBack->visible);
    EXPECT_FALSE(a->isMatched());
    EXPECT_EQ(game->TilesActive, 10);

    // The first card no longer waits: the next card is the first of a new turn.
    touch(c);
    seconds(0.25);
    EXPECT_EQ(game->CurrentlyFlipped, c);
    EXPECT_FALSE(game->isJudging());
}

TEST_F(MemoryGameTest, QuickTapsDuringTheDealAreNotReplayedOnceItIsOver) {
    auto game = start(builtin("animals"));
    ASSERT_TRUE(game);
    auto a = game->tiles()[0];
    // A tenth of a second before the cards take touches, eight taps quicker than a frame.
    seconds(MemoryGame::DEAL_LOCK - 0.1);
    ASSERT_FALSE(game->GameContainer->interactive);
    auto p = MemoryDeal::place(0);
    for (int i = 0; i < 8; ++i) {
        press(p.X + 70, p.Y + 70);
        release(p.X + 70, p.Y + 70);
    }
    seconds(0.5);
    ASSERT_TRUE(game->GameContainer->interactive);
    EXPECT_FALSE(a->FaceUp);
    EXPECT_FALSE(game->CurrentlyFlipped);

    touch(a);
    seconds(0.25);
    EXPECT_TRUE(a->FaceUp) << "the card takes a tap once the deal is over";
}

// Frames into the turn back (0.1 s each half, 6 frames) at which the card is pressed.
class MemoryTurnBackTest : public MemoryGameTest, public ::testing::WithParamInterface<int> {};

TEST_P(MemoryTurnBackTest, CardTurningBackAfterAWrongPairTurnsUpAgainAndBecomesTheWaitingCard) {
    auto game = start(builtin("winter"));
    ASSERT_TRUE(game);
    seconds(0.7);
    auto a = game->tiles()[0];
    auto b = other(*game, {a});
    touch(a);
    touch(b);
    // The judgement comes 0.5 s after the second touch; the turn back then takes 0.2 s.
    seconds(0.3);
    ASSERT_TRUE(a->FaceUp);
    for (int i = 0; i < 30 && !a->isTurning(); ++i) frames(1);
    ASSERT_TRUE(a->isTurning());
    EXPECT_TRUE(game->GameContainer->interactive);
    frames(GetParam() - 1); // the press frame is the GetParam()-th of the turn
    auto [x, y] = centre(a);
    press(x, y);
    frames(1);
    release(x, y);
    frames(1);
    EXPECT_EQ(game->CurrentlyFlipped, a) << "the touched card waits for its partner";
    seconds(0.3);
    EXPECT_TRUE(a->FaceUp);
    EXPECT_FALSE(a->isTurning());
    EXPECT_TRUE(a->CardImage->visible);
    EXPECT_FALSE(a->CardBack->visible);
    EXPECT_DOUBLE_EQ(a->Holder->scaleX(), 1);
    EXPECT_FALSE(b->FaceUp) << "the other card of the wrong pair lies face down";
    // Its partner then makes a pair.
    touch(partner(*game, a));
    seconds(0.6);
    EXPECT_TRUE(a->isMatched());
}

INSTANTIATE_TEST_SUITE_P(Moments, MemoryTurnBackTest, ::testing::Values(1, 3, 6, 7, 11),
                         [](const auto& info) { return "Frame" + std::to_string(info.param); });

TEST_F(MemoryGameTest, PairWithoutRecordingIsSilentButPulsesAndSparkles) {
    auto two = firstItems("food", 2);
    load(two);
    two->Items[0]->Recording = nullptr;
    auto game = start(two);
    ASSERT_TRUE(game);
    seconds(0.7);
    TilePtr a;
    for (auto& t : game->tiles())
        if (t->Item == two->Items[0]) a = t;
    ASSERT_TRUE(a);
    auto b = partner(*game, a);
    touch(a);
    touch(b);
    seconds(0.45);
    EXPECT_FALSE(a->isMatched());
    double peak = 0, low = 2;
    for (int i = 0; i < 40 && !a->isMatched(); ++i) frames(1);
    ASSERT_TRUE(a->isMatched());
    EXPECT_TRUE(played().empty()) << "no name and no effect";
    for (auto& t : {a, b}) {
        EXPECT_TRUE(t->FaceUp);
        EXPECT_FALSE(t->interactive);
        EXPECT_EQ(t->CardFront->tint(), MemoryTile::MATCHED_TINT);
        // The picture lies on the white inset, which leaves the pink edge showing.
        auto inset = t->Holder->findChild("MatchedInset");
        ASSERT_TRUE(inset);
        EXPECT_EQ(t->Holder->getChildIndex(inset.get()) + 1, t->Holder->getChildIndex(t->CardImage.get()));
        EXPECT_DOUBLE_EQ(inset->x(), -(MemoryGame::CARD_SIZE / 2 - MemoryTile::INSET_MARGIN));
        auto sparkles = std::dynamic_pointer_cast<glim::GlimEmitter>(t->getChildAt(0));
        ASSERT_TRUE(sparkles) << "the sparkles lie behind the card";
        EXPECT_DOUBLE_EQ(sparkles->x(), 70);
        EXPECT_DOUBLE_EQ(sparkles->y(), 70);
    }
    for (int i = 0; i < 35; ++i) {
        frames(1);
        peak = std::max(peak, a->Holder->scaleY());
        low = std::min(low, a->Holder->scaleY());
    }
    EXPECT_GT(peak, 1.28);
    EXPECT_LT(low, 0.72);
    EXPECT_DOUBLE_EQ(a->Holder->scaleX(), 1);
    EXPECT_DOUBLE_EQ(a->Holder->scaleY(), 1);
    EXPECT_EQ(game->TilesActive, 1);

    // A found card takes no more touches.
    touch(a);
    seconds(0.3);
    EXPECT_TRUE(a->FaceUp);
    EXPECT_FALSE(game->CurrentlyFlipped);
}

// A pair turned up, then the back key before its judgement: neither "wrong" nor the
// item's name may sound while the page turns out.
class MemoryLeaveTest : public MemoryGameTest, public testing::WithParamInterface<bool> {};

TEST_P(MemoryLeaveTest, LeavingWhileAPairIsJudgedMakesNoSound) {
    bool rightPair = GetParam();
    auto game = start(builtin("animals"));
    ASSERT_TRUE(game);
    seconds(0.7);
    auto a = game->tiles()[0];
    auto b = rightPair ? partner(*game, a) : other(*game, {a});
    touch(a);
    touch(b);
    ASSERT_TRUE(game->isJudging());
    ASSERT_TRUE(Kiwabi::BackButtonHandler);
    Kiwabi::BackButtonHandler();
    EXPECT_EQ(game->pendingCalls(), 0u) << "the judgement goes as the page starts to turn";
    played(); // the back button's own click
    seconds(0.6); // past the judgement's time, and the page is out
    EXPECT_TRUE(played().empty()) << (rightPair ? "the name" : "\"wrong\"") << " played after leaving";
    EXPECT_FALSE(Kiwabi::CurrentGame);
}

INSTANTIATE_TEST_SUITE_P(WrongAndRightPair, MemoryLeaveTest, testing::Bool());

} // namespace
