// What the four games share, each played on a real stage: a collection with no picture to
// play gives the same quiet answer in every game.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "FrameFixture.h"
#include "kiwabi/assets/Sounds.h"
#include "kiwabi/collections/GameItem.h"
#include "kiwabi/game/Game.h"
#include "kiwabi/games/Games.h"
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
        kiwabi::games::installAll();
        zuvo::Console::LogHook = [this](int level, const std::string& text) {
            if (level == 1) Warnings.push_back(text);
        };
    }
    void TearDown() override {
        zuvo::Console::LogHook = nullptr;
        for (auto& maker : Game::Makers) maker = nullptr;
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

    std::vector<std::string> Warnings;
};

struct NothingCase {
    const char* Name;
    int Game; // 0 memory, 1 outline, 2 puzzle, 3 trace
    int Missing, Broken;
};

class NothingToPlay : public AllGames, public ::testing::WithParamInterface<NothingCase> {};

TEST_P(NothingToPlay, TheGameSaysSoAndGoesQuietlyBackToTheMenuOnceThePageIsIn) {
    const auto& p = GetParam();
    auto c = parents(p.Missing, p.Broken);
    load(c);
    auto game = Game::launch(p.Game, c);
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
