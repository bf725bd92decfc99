// SPDX-License-Identifier: GPL-3.0-or-later
// Taps quicker than a frame on the touch controls: a press and its release recorded between two
// frames (a mouse click, a touchpad tap) still press the button and still scroll.
#include <gtest/gtest.h>

#include <optional>

#include "StageFixture.h"
#include "glim/controls/GlimButton.h"
#include "glim/controls/GlimTouchScroller.h"

using namespace glim;
using glimtest::StageFixture;

namespace {

class QuickTap : public StageFixture {};
class QuickTapOnAButton : public StageFixture, public ::testing::WithParamInterface<int> {};

// Parameter: the touch points the device reports (0: the mouse).
TEST_P(QuickTapOnAButton, EveryTapClicks) {
    makeStage(GetParam());
    auto button = std::make_shared<GlimButton>(nullptr, solidTexture(60, 40, 0xFF2266CC));
    button->setX(20);
    button->setY(20);
    int clicks = 0;
    button->ClickHandler = [&](const std::optional<zuvo::Value>&) { ++clicks; };
    stage->addChild(button);

    press(40, 40);
    release(40, 40);
    frame();
    EXPECT_EQ(button->ButtonImage->tint(), 0x999999u) << "the press shows for one frame";
    EXPECT_EQ(clicks, 0);
    frame();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button->ButtonImage->tint(), 0xFFFFFFu);

    // Of two taps between two frames only the latest is walked.
    press(40, 40);
    release(41, 40);
    press(40, 41);
    release(40, 41);
    frame(6);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(button->ButtonImage->tint(), 0xFFFFFFu);
}

INSTANTIATE_TEST_SUITE_P(Pointer, QuickTapOnAButton, ::testing::Values(0, 1),
                         [](const auto& info) { return std::string(info.param ? "Touch" : "Mouse"); });

TEST_F(QuickTap, FlickBetweenTwoFramesStillScrolls) {
    makeStage(1);
    auto scroller = std::make_shared<GlimTouchScroller>(100, 100);
    scroller->ScrollHorizontal = false;
    scroller->ContentHeight = 1000;
    stage->addChild(scroller);

    press(50, 80);
    move(50, 50);
    release(50, 50);
    frame(); // the press
    EXPECT_EQ(scroller->Content->y(), 0);
    frame(); // the drag
    EXPECT_EQ(scroller->Content->y(), -30);
    frame(6); // released: it coasts on upward
    EXPECT_LT(scroller->Content->y(), -30);
    EXPECT_FALSE(scroller->Dragging);
}

} // namespace
