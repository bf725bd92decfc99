// SPDX-License-Identifier: GPL-3.0-or-later
// What the four games share, each played on a real stage: a release is judged where it
// happens, a press that leaves the window lets go at its edge, and a collection with no
// picture to play gives the same quiet answer in every game.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "FrameFixture.h"
#include "kiwabi/assets/Sounds.h"
#include "kiwabi/collections/GameItem.h"
#include "kiwabi/game/Game.h"
#include "kiwabi/games/Games.h"
#include "kiwabi/games/outline/OutlineGame.h"
#include "kiwabi/games/outline/OutlineItem.h"
#include "kiwabi/games/puzzle/PuzzleGame.h"
#include "kiwabi/games/puzzle/PuzzlePiece.h"
#include "kiwabi/games/trace/TraceGame.h"
#include "kiwabi/games/trace/TracePoint.h"
#include "platform/audio/SoundOutput.h"
#include "zuvo/Console.h"

namespace {

using kiwabi::Game;
using kiwabi::Kiwabi;
using platform::audio::SoundOutput;
namespace fs = std::filesystem;

class AllGames : public kiwabitest::FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(SoundOutput::open(SoundOutput::Kind::Null, loop));
        SoundOutput::takePlayed();
        kiwabi::Sounds::init();
        zuvo::Console::LogHook = [this](int level, const std::string& text) {
            if (level == 1) Warnings.push_back(text);
        };
    }
    void TearDown() override {
        zuvo::Console::LogHook = nullptr;
        FrameFixture::TearDown();
        SoundOutput::close();
    }
    static std::vector<std::string> played() {
        std::vector<std::string> labels;
        for (auto& p : SoundOutput::takePlayed()) labels.push_back(p.label);
        return labels;
    }
    // A parent's collection "1": items whose picture file is missing, or holds no picture.
    std::shared_ptr<kiwabi::Collection> parents(int missing, int broken) {
        auto c = std::make_shared<kiwabi::Collection>();
        c->ID = "1";
        c->UserDir = storage / "collections" / "1";
        fs::create_directories(c->UserDir);
        int id = 0;
        for (int i = 0; i < missing + broken; ++i) {
            std::string name = std::to_string(++id);
            if (i >= missing) std::ofstream(c->UserDir / (name + ".jxr")) << "not a picture";
            c->Items.push_back(std::make_shared<kiwabi::GameItem>(name, c));
        }
        return c;
    }

    // Starts game k on the collection and runs until it takes touches.
    std::shared_ptr<Game> play(int k, const std::shared_ptr<kiwabi::Collection>& c) {
        load(c);
        auto game = kiwabi::games::launch(k, c);
        seconds(1.2);
        played();
        return game;
    }
    // A point of the game's container on the stage.
    static std::pair<double, double> onStage(const Game& game, double x, double y) {
        double sx, sy;
        game.GameContainer->localToGlobal(x, y, sx, sy);
        return {sx, sy};
    }

    std::vector<std::string> Warnings;
};

// What a drag does in one game: where the finger takes hold, where the thing it holds
// belongs, and whether it went there.
struct Drag {
    std::pair<double, double> From, To;
    std::function<bool()> Landed;    // it snapped, was placed or reached
    std::function<bool()> Released;  // nothing is held any more
    std::function<bool()> BackHome;  // it went back where it came from (or stands as it was)
};

struct GameCase {
    const char* Name;
    int Game;
    const char* Collection;
    const char* Landing; // the sound of a good drop; "" for the item's own name
};

void PrintTo(const GameCase& c, std::ostream* os) {
    *os << c.Name;
}

class AllGamesDrag : public AllGames, public ::testing::WithParamInterface<GameCase> {
protected:
    Drag dragOf(const std::shared_ptr<Game>& game) {
        Drag d;
        if (auto puzzle = std::dynamic_pointer_cast<kiwabi::PuzzleGame>(game)) {
            auto piece = puzzle->Pieces.at(0);
            d.From = onStage(*game, piece->x(), piece->y());
            d.To = onStage(*game, piece->TargetX, piece->TargetY);
            d.Landed = [puzzle, piece] { return std::count(puzzle->Pieces.begin(), puzzle->Pieces.end(), piece) == 0; };
            d.Released = [puzzle] { return !puzzle->CurrItem; };
            d.BackHome = [piece] { return piece->x() == piece->StartX && piece->y() == piece->StartY; };
        } else if (auto outline = std::dynamic_pointer_cast<kiwabi::OutlineGame>(game)) {
            auto picture = outline->Items.at(0);
            auto silhouette = outline->Slots.at(picture->Item->ID);
            d.From = onStage(*game, picture->x(), picture->y());
            d.To = onStage(*game, silhouette->x(), silhouette->y());
            d.Landed = [outline, picture] {
                return std::count(outline->Items.begin(), outline->Items.end(), picture) == 0;
            };
            d.Released = [outline] { return !outline->CurrItem; };
            d.BackHome = [picture] { return picture->x() == picture->StartX && picture->y() == picture->StartY; };
        } else if (auto trace = std::dynamic_pointer_cast<kiwabi::TraceGame>(game)) {
            auto start = trace->TracePoints.at(0), next = trace->TracePoints.at(1);
            d.From = onStage(*game, start->x(), start->y());
            d.To = onStage(*game, next->x(), next->y());
            d.Landed = [trace, next] { return std::count(trace->TracePoints.begin(), trace->TracePoints.end(), next) == 0; };
            d.Released = [] { return true; };
            d.BackHome = [trace, next] { return std::count(trace->TracePoints.begin(), trace->TracePoints.end(), next) == 1; };
        }
        return d;
    }
    std::string landing(const std::shared_ptr<Game>& game) {
        if (*GetParam().Landing) return GetParam().Landing;
        auto outline = std::dynamic_pointer_cast<kiwabi::OutlineGame>(game);
        return outline ? outline->Items.at(0)->Item->ID : "";
    }
};

TEST_P(AllGamesDrag, AMoveAndTheReleaseInOneFrameAreJudgedWhereTheFingerLetGo) {
    auto game = play(GetParam().Game, builtin(GetParam().Collection));
    ASSERT_TRUE(game);
    auto d = dragOf(game);
    ASSERT_TRUE(d.Landed);
    const std::string landed = landing(game);
    press(d.From.first, d.From.second);
    frames(10);
    played(); // the trace's start dot pops
    // A quick flick: the last move and the release reach the stage between two frames.
    glim::GlimTouchInput::move(*stage, d.To.first, d.To.second);
    release(d.To.first, d.To.second);
    frames(1);
    EXPECT_TRUE(d.Landed());
    EXPECT_TRUE(d.Released());
    auto sounds = played();
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), landed), 1) << "heard " << ::testing::PrintToString(sounds);
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "wrong"), 0);
}

TEST_P(AllGamesDrag, APressThatLeavesTheWindowLetsGoAtItsEdge) {
    auto game = play(GetParam().Game, builtin(GetParam().Collection));
    ASSERT_TRUE(game);
    auto d = dragOf(game);
    ASSERT_TRUE(d.Landed);
    press(d.From.first, d.From.second);
    frames(2);
    glim::GlimTouchInput::move(*stage, d.From.first, d.From.second - 60);
    frames(2);
    // Out past the left edge, and let go out there: the window never sees the release.
    glim::GlimTouchInput::move(*stage, -40, d.From.second - 60);
    frames(1);
    EXPECT_TRUE(d.Released()) << "let go at the edge";
    release(-40, d.From.second - 60);
    frames(1);
    seconds(0.6);
    EXPECT_FALSE(d.Landed());
    EXPECT_TRUE(d.BackHome()) << "back where it came from";
    auto sounds = played();
    if (GetParam().Game != 3) EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "wrong"), 1);
    // The next drag elsewhere moves nothing that was held.
    press(700, 200);
    frames(1);
    glim::GlimTouchInput::move(*stage, 650, 300);
    frames(1);
    release(650, 300);
    frames(1);
    EXPECT_TRUE(d.BackHome());
}

INSTANTIATE_TEST_SUITE_P(Games, AllGamesDrag,
                         ::testing::Values(GameCase{"Puzzle", 2, "fruit", "chimes"},
                                           GameCase{"Outline", 1, "numbers", ""}, GameCase{"Trace", 3, "fruit", "pop"}),
                         [](const auto& info) { return std::string(info.param.Name); });

struct NothingCase {
    const char* Name;
    int Game; // 0 memory, 1 outline, 2 puzzle, 3 trace
    int Missing, Broken;
};

void PrintTo(const NothingCase& c, std::ostream* os) {
    *os << c.Name;
}

class NothingToPlay : public AllGames, public ::testing::WithParamInterface<NothingCase> {};

TEST_P(NothingToPlay, TheGameSaysSoAndGoesQuietlyBackToTheMenuOnceThePageIsIn) {
    const auto& p = GetParam();
    auto c = parents(p.Missing, p.Broken);
    load(c);
    auto game = kiwabi::games::launch(p.Game, c);
    ASSERT_TRUE(game);
    // The page turns in whole: the child sees where it went before it goes back.
    for (int i = 0; i < 29; ++i) {
        frames(1);
        ASSERT_EQ(Kiwabi::CurrentGame, game) << "frame " << i;
    }
    for (int i = 0; i < 120 && Kiwabi::CurrentGame; ++i) frames(1);
    EXPECT_FALSE(Kiwabi::CurrentGame) << "still in the game";
    EXPECT_FALSE(game->isCelebrating());
    EXPECT_TRUE(Kiwabi::MainMenuContainer) << "a new menu";
    EXPECT_EQ(Kiwabi::CenterStage->x(), 0);
    auto sounds = played();
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "fanfare"), 0) << "no fanfare for nothing";
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "click"), 0) << "quietly";
    EXPECT_EQ(std::count(Warnings.begin(), Warnings.end(), "Nothing to play in collection: 1"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    EveryGame, NothingToPlay,
    ::testing::Values(NothingCase{"MemoryEmpty", 0, 0, 0}, NothingCase{"MemoryMissing", 0, 1, 0},
                      NothingCase{"OutlineEmpty", 1, 0, 0}, NothingCase{"OutlineMissing", 1, 1, 0},
                      NothingCase{"OutlineBroken", 1, 0, 2}, NothingCase{"PuzzleEmpty", 2, 0, 0},
                      NothingCase{"PuzzleMissing", 2, 1, 0}, NothingCase{"PuzzleBroken", 2, 1, 1},
                      NothingCase{"TraceEmpty", 3, 0, 0}, NothingCase{"TraceMissing", 3, 1, 0},
                      NothingCase{"TraceBroken", 3, 0, 1}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
