// SPDX-License-Identifier: GPL-3.0-or-later
// The waiting wheel on a real stage: one at most, its bright spoke moving with the clock.
#include <gtest/gtest.h>

#include "FrameFixture.h"
#include "glim/controls/GlimButton.h"
#include "kiwabi/ui/WaitSpinner.h"

using kiwabi::WaitSpinner;

namespace {

class WaitSpinnerTest : public kiwabitest::FrameFixture {
protected:
    void TearDown() override {
        WaitSpinner::clear();
        FrameFixture::TearDown();
    }
    int spinnersOnStage() {
        int n = 0;
        for (auto& c : stage->Children) n += dynamic_cast<WaitSpinner*>(c.get()) != nullptr;
        return n;
    }
    // The spoke that is white, checking the whole wheel's colours against it.
    int brightSpoke() {
        auto& s = *WaitSpinner::Instance;
        int bright = -1;
        for (int i = 0; i < WaitSpinner::SPOKES; ++i)
            if (s.Spokes[std::size_t(i)]->tint() == 0xFFFFFF) {
                EXPECT_EQ(bright, -1) << "two bright spokes";
                bright = i;
            }
        const std::uint32_t tail[] = {0xFFFFFF, 0xCCCCCC, 0x999999, 0x666666, 0x333333};
        for (int d = 0; d < WaitSpinner::SPOKES; ++d) {
            int i = (bright - d + WaitSpinner::SPOKES) % WaitSpinner::SPOKES;
            EXPECT_EQ(s.Spokes[std::size_t(i)]->tint(), d < 5 ? tail[d] : 0x000000u)
                << "spoke " << i << ", " << d << " behind";
        }
        return bright;
    }
};

} // namespace

TEST_F(WaitSpinnerTest, TheBrightSpokeMovesEveryRotateTimeWithTheRemainderCarried) {
    WaitSpinner::show();
    ASSERT_TRUE(WaitSpinner::Instance);
    EXPECT_EQ(brightSpoke(), 0);
    // Frame by frame for three seconds of clock time: count the moves in each second.
    std::vector<int> movesPerSecond;
    int last = 0, moves = 0;
    int total = 0;
    for (int f = 1; f <= 183; ++f) {
        frames(1);
        int now = brightSpoke();
        if (now != last) {
            EXPECT_EQ(now, (last + 1) % 12) << "frame " << f;
            ++moves;
            ++total;
            last = now;
        }
        if (f % 60 == 0) {
            movesPerSecond.push_back(moves);
            moves = 0;
        }
    }
    for (int m : movesPerSecond) {
        EXPECT_GE(m, 6);
        EXPECT_LE(m, 7);
    }
    // 3.05 s / 0.15 s: twenty steps, none lost to rounding.
    EXPECT_EQ(total, 20);

    // With the clock paused the wheel stands still.
    zuvo::Time::shared().pause();
    frames(30);
    EXPECT_EQ(brightSpoke(), last);
    zuvo::Time::shared().unpause();
    shot("spinner");
}

TEST_F(WaitSpinnerTest, OneAtMostAndClearWithoutShowDoesNothing) {
    WaitSpinner::clear();
    EXPECT_EQ(spinnersOnStage(), 0);
    WaitSpinner::show();
    WaitSpinner::show();
    EXPECT_EQ(spinnersOnStage(), 1);
    WaitSpinner::clear();
    EXPECT_EQ(spinnersOnStage(), 0);
    EXPECT_FALSE(WaitSpinner::Instance);
    WaitSpinner::clear();
    frames(5);
}

// While it shows, a touch anywhere reaches nothing below it.
TEST_F(WaitSpinnerTest, BlocksTouchesToTheScreenBelow) {
    int clicks = 0;
    auto button = std::make_shared<glim::GlimButton>(nullptr, kiwabi::Images::ConfirmButton);
    button->ClickHandler = [&](const std::optional<zuvo::Value>&) { ++clicks; };
    button->setX(300);
    button->setY(700);
    stage->addChild(button);
    frames(1);
    auto [x, y] = centre(button);
    tap(x, y);
    ASSERT_EQ(clicks, 1);
    WaitSpinner::show();
    tap(x, y);
    tap(384, 512);
    EXPECT_EQ(clicks, 1);
    WaitSpinner::clear();
    tap(x, y);
    EXPECT_EQ(clicks, 2);
    button->removeFromParent();
}
