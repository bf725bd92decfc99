// SPDX-License-Identifier: GPL-3.0-or-later
// The game frame on a real stage: the page turns, the hooks in their order, the back
// button and key, the celebration and the way back to a new main menu.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FrameFixture.h"
#include "glim/controls/GlimButton.h"
#include "glim/display/GlimImage.h"
#include "kiwabi/collections/GameItem.h"
#include "kiwabi/game/Game.h"
#include "kiwabi/games/Games.h"
#include "zuvo/ZuvoUtil.h"
#include "zuvo/easing/Easers.h"

using kiwabi::CollectionDB;
using kiwabi::Game;
using kiwabi::Kiwabi;

namespace {

// Records the hooks as they run and what the layers look like at each.
class RecordingGame : public Game {
public:
    using Game::Game;
    // Hook names in the order they ran. Tests compare the whole vector, so a hook that is missing,
    // repeated or out of place fails the check.
    std::vector<std::string> Calls;
    // Stays at -1 until init runs. The page rests at 0, so a check for 0 also fails if init never
    // ran.
    double PageXAtInit = -1;
    void prePageTurnInit() override { Calls.push_back("prePageTurnInit"); }
    void init() override {
        Calls.push_back("init");
        PageXAtInit = Kiwabi::CenterStage->x();
    }
    void prePageTurnCleanup() override { Calls.push_back("prePageTurnCleanup"); }
    void cleanup() override {
        // GameContainer still having a parent shows that the hook runs before the layers are taken
        // off the stage.
        Calls.push_back(std::string("cleanup") + (GameContainer->parent() ? " with layers" : ""));
    }
    using Game::GameBackgroundContainer;
    using Game::callAfter;
    using Game::ease;
    using Game::nextInRound;
    using Game::startRound;
    using Game::whilePlaying;
    // A member function, so that callAfter can be given a method pointer, which it treats
    // differently from a lambda when the same one is scheduled twice.
    void tick() { Calls.push_back("tick"); }
};

// Launches a recorded game and steps its page turns frame by frame. A launch leaves the page at
// the start of its turn, so each test chooses how many frames pass before it acts.
class GameFrame : public kiwabitest::FrameFixture {
protected:
    // Game k of the loaded collection c, recorded.
    std::shared_ptr<RecordingGame> startGame(const std::shared_ptr<kiwabi::Collection>& c, int k = 0) {
        bool loaded = false;
        // The completion may come at once or some frames later, so the loop below gives it up to
        // ten frames and runs none if it has already come.
        c->load([&](auto&, bool) { loaded = true; });
        for (int i = 0; i < 10 && !loaded; ++i) frames(1);
        EXPECT_TRUE(loaded);
        auto game = std::make_shared<RecordingGame>(c);
        // The table supplies just the name for index k. The game that runs is the RecordingGame,
        // whichever k is passed.
        Game::launch(game, kiwabi::games::table()[std::size_t(k)].Name);
        return game;
    }
    // Null both when no child has the id and when the child found is not a button, so callers
    // assert the result before using it.
    std::shared_ptr<glim::GlimButton> button(const char* id) {
        return std::dynamic_pointer_cast<glim::GlimButton>(Kiwabi::CenterStage->findChild(id));
    }
    // Runs frames until the page has gone and returns the smallest and largest x it took.
    std::pair<double, double> turnOut() {
        // Both start at 0, where the page rests. A turn to the left therefore leaves hi at exactly
        // 0, and a turn to the right leaves lo at exactly 0.
        double lo = 0, hi = 0;
        // The turn is over once CurrentGame is empty. The limit of 60 frames makes a page that
        // never leaves fail the caller's checks instead of hanging the test.
        for (int i = 0; i < 60 && Kiwabi::CurrentGame; ++i) {
            frames(1);
            lo = std::min(lo, Kiwabi::CenterStage->x());
            hi = std::max(hi, Kiwabi::CenterStage->x());
        }
        return {lo, hi};
    }
};

TEST_F(GameFrame, TurnsInFromTheLeftThenRunsTheHooksInOrder) {
    auto game = startGame(CollectionDB::Collections[0], 2);
    EXPECT_EQ(Kiwabi::CurrentGame, game);
    EXPECT_EQ(Kiwabi::CurrentGameName, "puzzle");
    // No frame has run since the launch, so this hook ran within the launch itself, with the page
    // still a full width to the left.
    EXPECT_EQ(game->Calls, std::vector<std::string>{"prePageTurnInit"});
    EXPECT_DOUBLE_EQ(Kiwabi::CenterStage->x(), -768);

    // Layers bottom to top: the panel's layer, the game's own, then the back button.
    auto& kids = Kiwabi::CenterStage->Children;
    ASSERT_EQ(kids.size(), 3u);
    EXPECT_EQ(kids[0], game->GameBackgroundContainer);
    EXPECT_EQ(kids[1], game->GameContainer);
    EXPECT_EQ(kids[2]->ID, "BackButton");
    EXPECT_DOUBLE_EQ(kids[2]->y(), 2);
    auto panel = game->GameBackgroundContainer->findChild("Panel");
    ASSERT_TRUE(panel);
    EXPECT_DOUBLE_EQ(panel->x(), 20);
    EXPECT_DOUBLE_EQ(panel->y(), 90);

    // After 15 frames the page is strictly between its two ends, which shows a gradual move. The
    // 20 frames that follow are enough to finish it and let init run.
    frames(15);
    EXPECT_GT(Kiwabi::CenterStage->x(), -768);
    EXPECT_LT(Kiwabi::CenterStage->x(), 0);
    EXPECT_EQ(game->Calls.size(), 1u) << "init waits for the page";
    frames(20);
    EXPECT_EQ(game->Calls, (std::vector<std::string>{"prePageTurnInit", "init"}));
    // The position was recorded inside init, so this proves the page had already arrived when the
    // hook ran, not merely by the end of the test.
    EXPECT_DOUBLE_EQ(game->PageXAtInit, 0);
}

TEST_F(GameFrame, BackButtonTurnsLeftAndOpensANewMenuWithTheRotationMovedOn) {
    Kiwabi::CollectionIndex = 5; // the last of the six built-in collections
    auto game = startGame(CollectionDB::Collections[5]);
    frames(40);
    auto back = button("BackButton");
    ASSERT_TRUE(back);
    ASSERT_TRUE(Kiwabi::BackButtonHandler);
    auto [x, y] = centre(back);
    tap(x, y);
    EXPECT_FALSE(back->visible);
    EXPECT_FALSE(Kiwabi::BackButtonHandler) << "the back key is free again";

    auto [lo, hi] = turnOut();
    // The page is sampled once a frame, and the frame that clears CurrentGame may already have put
    // it back at 0, so the bound stops short of the full 768.
    EXPECT_LT(lo, -700) << "back goes the way it came";
    EXPECT_DOUBLE_EQ(hi, 0);
    EXPECT_FALSE(Kiwabi::CurrentGame);
    EXPECT_EQ(Kiwabi::CurrentGameName, "");
    // 5 + 1 runs past the last of six collections and wraps to 0, which is why the new menu's
    // first button below must hold Collections[0].
    EXPECT_EQ(Kiwabi::CollectionIndex, 0);
    EXPECT_DOUBLE_EQ(Kiwabi::CenterStage->x(), 0);
    EXPECT_EQ(game->Calls,
              (std::vector<std::string>{"prePageTurnInit", "init", "prePageTurnCleanup", "cleanup with layers"}));
    // The layers are off the stage now, although cleanup still saw them in place: removal comes
    // after the last hook.
    EXPECT_FALSE(game->GameContainer->parent());
    EXPECT_FALSE(game->GameBackgroundContainer->parent());
    EXPECT_FALSE(Kiwabi::CenterStage->findChild("BackButton"));
    ASSERT_TRUE(menu());
    EXPECT_EQ(menu()->parent(), Kiwabi::CenterStage.get());
    EXPECT_EQ(menu()->ButtonCollections[0], CollectionDB::Collections[0]);
}

TEST_F(GameFrame, TheBackKeyDuringPlayLeavesOnceEvenWhenPressedAgain) {
    auto game = startGame(CollectionDB::Collections[1]);
    // Set after the launch, which is enough because the index matters when the game leaves. One
    // leave gives 1 + 1 = 2; a second would give 3.
    Kiwabi::CollectionIndex = 1;
    frames(40);
    // Leaving can clear the global handler, as the back button test checks, so a copy is kept that
    // can be called twice.
    auto handler = Kiwabi::BackButtonHandler;
    ASSERT_TRUE(handler);
    handler();
    handler(); // a second press while the page turns must not turn it again
    auto [lo, hi] = turnOut();
    EXPECT_LT(lo, -700);
    EXPECT_EQ(Kiwabi::CollectionIndex, 2) << "the rotation moves by one";
    EXPECT_EQ(std::count(game->Calls.begin(), game->Calls.end(), "prePageTurnCleanup"), 1);
}

TEST_F(GameFrame, LeavingWhileThePageTurnsInNeverStartsPlay) {
    auto game = startGame(CollectionDB::Collections[0]);
    // Ten frames are too few for the page to arrive, so init has not run yet.
    frames(10);
    Kiwabi::BackButtonHandler();
    turnOut();
    // Both cleanup hooks run even though init never did, so a game's cleanup must cope with
    // whatever init would have set up being absent.
    EXPECT_EQ(game->Calls, (std::vector<std::string>{"prePageTurnInit", "prePageTurnCleanup", "cleanup with layers"}));
    EXPECT_DOUBLE_EQ(Kiwabi::CenterStage->x(), 0);
}

TEST_F(GameFrame, CelebrationLeapsTheDancerInAndTheContinueButtonTurnsRight) {
    // With three active collections and index 2, leaving sets it to 0.
    CollectionDB::Collections.resize(3);
    Kiwabi::CollectionIndex = 2;
    auto game = startGame(CollectionDB::Collections[2]);
    frames(40);
    shot("game-frame");
    // Called directly, without playing any item, so the celebration is tested apart from the rules
    // of a particular game.
    game->finishedGame();
    EXPECT_FALSE(Kiwabi::CenterStage->findChild("BackButton")) << "the back button goes";
    EXPECT_TRUE(Kiwabi::BackButtonHandler) << "the back key stays";
    auto ribbon = game->GameBackgroundContainer->findChild("Ribbon");
    ASSERT_TRUE(ribbon);
    EXPECT_DOUBLE_EQ(ribbon->alpha, 0);
    EXPECT_FALSE(game->GameBackgroundContainer->findChild("ContinueButton"));

    frames(37); // the ribbon has faded in
    EXPECT_DOUBLE_EQ(ribbon->alpha, 1);
    EXPECT_TRUE(game->isCelebrating());
    for (const char* id : {"ConfettiRed", "ConfettiGreen", "ConfettiBlue"}) {
        auto confetti = game->GameBackgroundContainer->findChild(id);
        ASSERT_TRUE(confetti) << id;
        EXPECT_NEAR(confetti->y(), 0, 1e-9);
    }
    auto dancer = game->dancer();
    ASSERT_TRUE(dancer);
    ASSERT_TRUE(dancer->texture()) << "the dancer shows an item's picture";
    EXPECT_DOUBLE_EQ(dancer->offsetX(), 128);
    EXPECT_DOUBLE_EQ(dancer->offsetY(), 250);

    // The leap: up far above the floor, then down onto it.
    double highest = 1024;
    // Y grows downwards, so the peak of the leap is the smallest y seen. It has to fall between 50
    // and 200.
    for (int i = 0; i < 120; ++i) {
        frames(1);
        highest = std::min(highest, dancer->y());
    }
    EXPECT_LT(highest, 200);
    EXPECT_GT(highest, 50);
    // Dancing: hops between 650 and 750, tilting one way then the other.
    double top = 750, bottom = 0, minRot = 0, maxRot = 0;
    // The extremes are read once a frame and can miss the exact turning point of a hop or tilt,
    // hence the tolerance of 1 in the checks below.
    for (int i = 0; i < 130; ++i) {
        frames(1);
        top = std::min(top, dancer->y());
        bottom = std::max(bottom, dancer->y());
        minRot = std::min(minRot, dancer->rotation());
        maxRot = std::max(maxRot, dancer->rotation());
    }
    EXPECT_NEAR(top, 650, 1);
    EXPECT_LE(bottom, 750);
    EXPECT_NEAR(minRot, -15, 1);
    EXPECT_NEAR(maxRot, 15, 1);
    shot("celebration");

    auto cont = std::dynamic_pointer_cast<glim::GlimButton>(game->GameBackgroundContainer->findChild("ContinueButton"));
    ASSERT_TRUE(cont);
    EXPECT_EQ(cont->parent(), game->GameBackgroundContainer.get());
    EXPECT_DOUBLE_EQ(cont->x(), 256);
    EXPECT_DOUBLE_EQ(cont->y(), 740);
    auto [x, y] = centre(cont);
    tap(x, y);
    // Taken right after the tap and compared once the page has gone. A dance still running would
    // have moved y during those frames.
    double yAfterTap = dancer->y();
    auto [lo, hi] = turnOut();
    EXPECT_GT(hi, 700) << "continue goes on to the right";
    EXPECT_DOUBLE_EQ(lo, 0);
    EXPECT_DOUBLE_EQ(dancer->y(), yAfterTap) << "the dance stops with the continue button";
    EXPECT_EQ(Kiwabi::CollectionIndex, 0);
    EXPECT_TRUE(menu());
}

TEST_F(GameFrame, TheBackKeyDuringTheCelebrationLeavesToTheLeft) {
    auto game = startGame(CollectionDB::Collections[0]);
    frames(40);
    game->finishedGame();
    // Well past the 37 frames the ribbon needs to fade in, so the back key is pressed in the
    // middle of the celebration.
    frames(60);
    ASSERT_TRUE(game->isCelebrating());
    Kiwabi::BackButtonHandler();
    auto [lo, hi] = turnOut();
    EXPECT_LT(lo, -700);
    EXPECT_FALSE(Kiwabi::CurrentGame);
    // The test does not set CollectionIndex itself, so the expected 1 relies on it starting at 0.
    EXPECT_EQ(Kiwabi::CollectionIndex, 1);
}

TEST_F(GameFrame, ACollectionOfOneItemAlwaysDancesThatItem) {
    auto c = CollectionDB::Collections[0];
    // With a single item left, a random choice has one possible outcome, so the dancer's texture
    // can be compared with that item's picture.
    c->Items.resize(1);
    auto game = startGame(c);
    frames(40);
    game->finishedGame();
    frames(40);
    ASSERT_TRUE(game->dancer());
    EXPECT_EQ(game->dancer()->texture(), c->Items[0]->Image);
}

// What a game set going dies with it: once the page starts to turn out no timed call, tween
// ending or late completion of the game runs, and none of them keeps the game alive.
TEST_F(GameFrame, WhatTheGameSetGoingNeverRunsOnceItLeaves) {
    auto game = startGame(CollectionDB::Collections[0]);
    frames(40);
    // Everything set going below adds to this one counter by reference: 1 for the timed lambda or
    // the tween's ending, 5 and 7 for the two arrivals. It must still be 0 at the end.
    int late = 0;
    game->callAfter(0.5, &RecordingGame::tick);
    game->callAfter(0.5, [&late] { ++late; });
    auto box = std::make_shared<glim::GlimObjectContainer>();
    game->GameContainer->addChild(box);
    game->ease(box, zuvo::Easers::linear, 0.3, [&late] { ++late; })->add("x", 0, 100);
    std::function<void(int)> arrives = game->whilePlaying([&late](int n) { late += n; });
    // The two callAfter calls are counted; the tween and the wrapped function are not.
    EXPECT_EQ(game->pendingCalls(), 2u);

    Kiwabi::BackButtonHandler();
    EXPECT_EQ(game->pendingCalls(), 0u) << "the timed calls go as the page starts to turn";
    frames(10);
    arrives(5); // a picture decoded while the page turns
    turnOut();
    // The weak pointer watches the game while the test gives up its own reference. The wrapped
    // function is still in scope, so the game expiring shows that the wrapper does not own it.
    std::weak_ptr<RecordingGame> gone = game;
    game.reset();
    EXPECT_TRUE(gone.expired()) << "nothing pending holds the game";
    frames(40);
    // The wrapper outlives its game and must remain callable, dropping the call without touching
    // the destroyed object.
    arrives(7); // and one that comes after the game has gone
    EXPECT_EQ(late, 0);
}

TEST_F(GameFrame, TimedCallsRunOnceAndTheSameMethodAgainReplacesItsCall) {
    auto game = startGame(CollectionDB::Collections[0]);
    frames(40);
    game->callAfter(0.2, &RecordingGame::tick);
    game->callAfter(0.5, &RecordingGame::tick); // replaces the first
    int lambdas = 0;
    game->callAfter(0.2, [&lambdas] { ++lambdas; });
    game->callAfter(0.2, [&lambdas] { ++lambdas; }); // a function of its own: both run
    // One tick, since the second replaced the first, plus two lambdas.
    EXPECT_EQ(game->pendingCalls(), 3u);
    seconds(0.3);
    EXPECT_EQ(lambdas, 2);
    // 0.3 seconds is past the first tick's 0.2, so a count of 0 proves that call was dropped and
    // not merely joined by the later one.
    EXPECT_EQ(std::count(game->Calls.begin(), game->Calls.end(), "tick"), 0);
    EXPECT_EQ(game->pendingCalls(), 1u);
    // 0.6 seconds in total, now past the replacement's 0.5.
    seconds(0.3);
    EXPECT_EQ(std::count(game->Calls.begin(), game->Calls.end(), "tick"), 1);
    EXPECT_EQ(game->pendingCalls(), 0u);
    seconds(1);
    EXPECT_EQ(std::count(game->Calls.begin(), game->Calls.end(), "tick"), 1);
}

// The round of items: each once, in collection order from a random first, then none.
TEST_F(GameFrame, TheRoundGivesEveryItemOnceFromARandomStart) {
    for (std::size_t size : {1u, 2u, 5u}) {
        for (int seed : {1, 2, 3}) {
            SCOPED_TRACE("size " + std::to_string(size) + " seed " + std::to_string(seed));
            // A copy, so that cutting the item list leaves the loaded collection whole. The items
            // themselves are shared pointers and stay the same objects.
            auto c = std::make_shared<kiwabi::Collection>(*CollectionDB::Collections[0]);
            // Relies on the built-in collection having at least five items. A shorter one would be
            // padded with null pointers and fail the item checks below.
            c->Items.resize(size);
            // Made without a launch: the round works from the collection alone and needs no page.
            auto game = std::make_shared<RecordingGame>(c);
            zuvo::ZuvoUtil::seedRandom(seed);
            auto first = game->startRound();
            ASSERT_TRUE(first);
            const int start = game->roundIndex();
            ASSERT_GE(start, 0);
            ASSERT_LT(start, int(size));
            EXPECT_EQ(first, c->Items[std::size_t(start)]);
            // The item being played counts as left, so a fresh round reports the full size.
            EXPECT_EQ(game->roundLeft(), size);
            for (std::size_t n = 1; n < size; ++n) {
                auto item = game->nextInRound();
                ASSERT_TRUE(item);
                // The order wraps at the end of the collection: with size 5 and start 3, the items
                // are 3, 4, 0, 1, 2.
                EXPECT_EQ(item, c->Items[(std::size_t(start) + n) % size]);
                EXPECT_EQ(game->roundLeft(), size - n);
            }
            EXPECT_FALSE(game->nextInRound());
            EXPECT_EQ(game->roundLeft(), 0u);
            EXPECT_FALSE(game->nextInRound()) << "an ended round stays ended";
        }
    }
    auto empty = std::make_shared<kiwabi::Collection>();
    auto game = std::make_shared<RecordingGame>(empty);
    // An empty collection has no first item, so the round starts out ended and asking for the next
    // one is harmless.
    EXPECT_FALSE(game->startRound());
    EXPECT_FALSE(game->nextInRound());
}

} // namespace
