// SPDX-License-Identifier: GPL-3.0-or-later
// Buttons, tap targets and the touch scroller, driven through the stage's real input path.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "StageFixture.h"
#include "glim/controls/GlimButton.h"
#include "glim/controls/GlimTapTarget.h"
#include "glim/controls/GlimTouchScroller.h"
#include "glim/events/TouchEvent.h"

using namespace glim;
using glimtest::colourNear;
using glimtest::StageFixture;

namespace {

// Checks how controls react to touches and how the scroller moves its content. Interaction tests
// place a control on the stage, send press, move and release, and run frames between the steps
// before reading tints, positions and handler calls. Touches that get past a control are counted
// in stageEvents once watchStage has been called. The Scroller fixture adds a ready-made view to
// this one, while the tests of plain arithmetic build their objects directly and need no stage.
class Controls : public StageFixture {
protected:
    void SetUp() override { makeStage(1); }
    // Counts what reaches the stage itself (what a game area's stage listeners would see).
    void watchStage() {
        // Each of the four types adds one to the same counter, so a press and its release on the
        // bare stage count as two or more.
        for (const char* type : {TouchEvent::DOWN, TouchEvent::UP, TouchEvent::DRAG, TouchEvent::CLICK})
            stage->addEventListener(type, platform::Listener([this](platform::Event&) { ++stageEvents; }));
    }
    int stageEvents = 0;
};

TEST_F(Controls, ButtonCentresItsLabelRoundingHalvesUp) {
    GlimButton button(solidTexture(50, 20, 0xFFFFFFFF), solidTexture(101, 40, 0xFF0000FF));
    ASSERT_TRUE(button.LabelImage);
    // The label is 50 wide on a face of 101: (101 - 50) / 2 = 25.5, which rounds to 26. The height
    // gives (40 - 20) / 2 = 10 exactly.
    EXPECT_EQ(button.LabelImage->x(), 26);
    EXPECT_EQ(button.LabelImage->y(), 10);
    EXPECT_EQ(button.numChildren(), 2);
    // The face is the first child and so lies under the label.
    EXPECT_EQ(button.getChildAt(0), button.ButtonImage);
    EXPECT_TRUE(button.stopClicks);
    GlimButton plain(nullptr, solidTexture(101, 40, 0xFF0000FF));
    EXPECT_EQ(plain.numChildren(), 1);
}

TEST_F(Controls, ButtonTintsWhilePressedAndCallsItsHandlerOnClick) {
    auto button = std::make_shared<GlimButton>(nullptr, solidTexture(60, 40, 0xFF0000FF));
    button->setX(20);
    button->setY(20);
    stage->addChild(button);
    watchStage();
    std::vector<std::optional<zuvo::Value>> calls;
    button->ClickHandler = [&](const std::optional<zuvo::Value>& context) { calls.push_back(context); };

    // The button covers x 20 to 80 and y 20 to 60, so this point is on it.
    press(40, 40);
    frame();
    EXPECT_EQ(button->ButtonImage->tint(), 0x999999u);
    release(40, 40);
    frame();
    EXPECT_EQ(button->ButtonImage->tint(), 0xFFFFFFu);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].has_value()); // no context: no argument

    button->ClickContext = zuvo::Value("memory");
    press(40, 40);
    frame();
    release(40, 40);
    frame();
    ASSERT_EQ(calls.size(), 2u);
    ASSERT_TRUE(calls[1].has_value());
    EXPECT_EQ(calls[1]->asText(), "memory");

    // Pressed, then the finger slides off: "GTEOut" restores the face and no click follows.
    press(40, 40);
    frame();
    EXPECT_EQ(button->ButtonImage->tint(), 0x999999u);
    // Well outside the button, whose far corner is (80, 60).
    move(150, 120);
    frame();
    EXPECT_EQ(button->ButtonImage->tint(), 0xFFFFFFu);
    release(150, 120);
    frame();
    // Still the two calls from the earlier full clicks.
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(stageEvents, 2); // only the drag and the release off the button reached the stage
}

TEST_F(Controls, ButtonWithDownFaceSwapsTexturesWithoutHandler) {
    auto normal = solidTexture(60, 40, 0xFF0000FF);
    auto down = solidTexture(60, 40, 0xFFFF0000);
    auto button = std::make_shared<GlimButton>(nullptr, normal, down);
    stage->addChild(button);
    press(10, 10);
    frame();
    EXPECT_EQ(button->ButtonImage->texture(), down);
    // With a down face the texture shows the press, so the tint stays white instead of going to
    // 0x999999.
    EXPECT_EQ(button->ButtonImage->tint(), 0xFFFFFFu);
    release(10, 10);
    frame(); // a click without a handler still restores the face
    EXPECT_EQ(button->ButtonImage->texture(), normal);
}

TEST(TapTarget, CutsFractionsAndIsHitOnItsRectangleOnly) {
    GlimTapTarget t(10.9, 5.2);
    EXPECT_EQ(t.Width, 10);
    EXPECT_EQ(t.Height, 5);
    EXPECT_TRUE(t.stopClicks);
    TouchInfo info;
    EXPECT_TRUE(t.touchTest(info, 0, 0));
    EXPECT_TRUE(t.touchTest(info, 9.99, 4.99));
    // The right edge is exclusive: 9.99 is a hit on a width of 10, while 10 is not.
    EXPECT_FALSE(t.touchTest(info, 10, 2));
    EXPECT_FALSE(t.touchTest(info, -0.01, 2));
    EXPECT_EQ(*t.getLocalBounds(), (Rectangle{0, 0, 10, 5}));
    GlimTapTarget empty(0, 30);
    // With a width of 0 no x is both at least 0 and below 0, so even the origin misses.
    EXPECT_FALSE(empty.touchTest(info, 0, 0));
    GlimTapTarget negative(-5, 30);
    EXPECT_EQ(negative.Width, 0);
}

struct ScrollCase {
    int contentHeight;
    double posY;
    double expectY;
};

TEST(TouchScroller, ScrollToClampsToTheContent) {
    // The view is 400 high. Content of 1000 can scroll by at most 600, so 500 gives -500 and 900
    // stops at -600. Content of 300 fits the view and stays at 0, as does a negative position.
    const ScrollCase cases[] = {{300, 500, 0}, {1000, 500, -500}, {1000, 900, -600}, {1000, -20, 0}};
    for (auto& c : cases) {
        GlimTouchScroller s(300, 400);
        s.ContentHeight = c.contentHeight;
        // A speed other than 0 lets the check below show that scrollTo stops the coasting.
        s.VelocityY = 7;
        s.scrollTo(0, c.posY);
        EXPECT_EQ(s.Content->y(), c.expectY) << c.contentHeight << " " << c.posY;
        EXPECT_EQ(s.VelocityY, 0);
    }
    GlimTouchScroller s(300, 400);
    s.ContentWidth = 1000;
    s.ScrollHorizontal = false;
    s.VelocityX = 3;
    s.scrollTo(200, 0);
    // The content is wide enough to scroll, so only the switched-off axis holds x at 0. Its
    // velocity is left alone as well.
    EXPECT_EQ(s.Content->x(), 0);
    EXPECT_EQ(s.VelocityX, 3);
}

TEST(TouchScroller, EdgeBounceRoundsHalvesUp) {
    zuvo::TimeEvent tick;
    GlimTouchScroller s(100, 100);
    s.ScrollHorizontal = false;
    s.ContentHeight = 500;
    s.Content->setY(3); // released 3 units past the top
    std::vector<double> seen;
    for (int i = 0; i < 4; ++i) {
        s.frameUpdate(tick);
        seen.push_back(s.Content->y());
    }
    // The values fit halving the overshoot with halves rounded up: 3 gives 1.5 and so 2, then 1,
    // then 0.5 and so 1 again. The content rests one unit off the top edge.
    EXPECT_EQ(seen, (std::vector<double>{2, 1, 1, 1}));
    // The bottom edge is at 100 - 500 = -400. Half of the overshoot of -1 is -0.5, which rounds up
    // to 0, so this side reaches its edge exactly.
    s.Content->setY(-401); // 1 unit short of the bottom edge: corrected in one frame
    s.frameUpdate(tick);
    EXPECT_EQ(s.Content->y(), -400);
}

// Each test calls build itself, because some need the content free of a button. Clicks on that
// button are counted in clicks.
class Scroller : public Controls {
protected:
    // A 100 × 60 view at (20, 20) over a tall column; a button in the content.
    void build(bool withButton = true) {
        scroller = std::make_shared<GlimTouchScroller>(100, 60);
        scroller->setX(20);
        scroller->setY(20);
        scroller->ContentHeight = 1000;
        // As wide as the view, so there is no sideways travel unless a test widens it.
        scroller->ContentWidth = 100;
        auto column = image("column", 100, 1000, 0xFF00FF00);
        scroller->Content->addChild(column);
        if (withButton) {
            button = std::make_shared<GlimButton>(nullptr, solidTexture(80, 30, 0xFF0000FF));
            // Together with the scroller's place this puts the button at x 30 to 110 and y 30 to
            // 60 on the stage while the content is unscrolled.
            button->setX(10);
            button->setY(10);
            button->ClickHandler = [this](const std::optional<zuvo::Value>&) { ++clicks; };
            scroller->Content->addChild(button);
        }
        stage->addChild(scroller);
        watchStage();
    }
    std::shared_ptr<GlimTouchScroller> scroller;
    std::shared_ptr<GlimButton> button;
    int clicks = 0;
};

TEST_F(Scroller, FlingCoastsWithDragPerFrame) {
    build(false);
    press(60, 60);
    frame();
    move(60, 40); // 20 units up within one frame
    frame();
    EXPECT_EQ(scroller->Content->y(), -20);
    EXPECT_EQ(scroller->VelocityY, -20);
    release(60, 40);
    std::vector<double> steps;
    double last = scroller->Content->y();
    for (int i = 0; i < 3; ++i) {
        frame();
        steps.push_back(scroller->Content->y() - last);
        last = scroller->Content->y();
    }
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_DOUBLE_EQ(steps[0], -20);
    // The first frame after the release moves at the full -20. Each later one keeps 0.8 of the
    // step before: -16, then -12.8.
    EXPECT_DOUBLE_EQ(steps[1], -16);
    EXPECT_NEAR(steps[2], -12.8, 1e-9);
    EXPECT_EQ(scroller->Content->x(), 0);
    EXPECT_EQ(stageEvents, 0); // the blocker kept every touch in the view from the stage
}

TEST_F(Scroller, ContentButtonDraggedMoreThan40GetsNoClick) {
    build();
    // The content follows the finger, so the button stays under it; only the distance counts.
    auto dragFrom32 = [&](double to) {
        // The last round may leave the content away from 0. It is put back, given frames to come
        // to rest, and put back again so that the press lands on the button.
        scroller->scrollTo(0, 0);
        frame(30); // settle
        scroller->scrollTo(0, 0);
        press(60, 32);
        frame();
        EXPECT_EQ(button->ButtonImage->tint(), 0x999999u);
        for (double y = 32; y < to;) {
            // The last step is cut so the drag ends exactly on the target: 32, 39, 46, 53, 60, 67,
            // then 70.
            y = std::min(to, y + 7);
            move(60, y);
            frame();
        }
        // The content follows the finger one to one, even when pulled down past its top edge.
        EXPECT_EQ(scroller->Content->y(), to - 32);
        release(60, to);
        frame();
    };
    dragFrom32(70); // 38 units
    EXPECT_EQ(clicks, 1);
    dragFrom32(74); // 42 units
    // The count stays at 1: a drag of 38 still clicked, and one of 42 did not.
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(scroller->Dragging);
    EXPECT_EQ(stageEvents, 0);
    press(150, 40); // outside the view: the stage hears it
    frame();
    EXPECT_EQ(stageEvents, 1);
}

TEST_F(Scroller, ReleaseOutsideTheViewEndsTheDrag) {
    build(false);
    scroller->ScrollHorizontal = false;
    press(60, 60);
    frame();
    move(60, 75); // pulled down past the top edge
    frame();
    EXPECT_EQ(scroller->Content->y(), 15);
    // The view ends at y 80, so both this move and the release lie below it.
    move(60, 140); // the finger leaves the view and lifts there
    frame();
    release(60, 140);
    frame(40);
    EXPECT_FALSE(scroller->Dragging);
    // The bounce back to the top edge comes to rest at 1 because of its rounding, so the test does
    // not ask for 0.
    EXPECT_LE(scroller->Content->y(), 1); // settled back to the edge instead of hanging
}

TEST_F(Scroller, HorizontalDragsIgnoredWhenHorizontalIsOff) {
    build(false);
    // There is plenty to scroll sideways, so an x of 0 can only come from the switch.
    scroller->ContentWidth = 1000;
    scroller->ScrollHorizontal = false;
    press(60, 60);
    frame();
    move(30, 50);
    frame();
    EXPECT_EQ(scroller->Content->x(), 0);
    EXPECT_EQ(scroller->Content->y(), -10);
}

TEST_F(Scroller, MaskClipsTheContentToTheView) {
    build(false);
    scroller->ContentWidth = 300;
    scroller->Content->getChildAt(0)->setScaleX(3); // content 300 wide, view 100
    auto shot = capture();
    keepShot(shot, "scroller-clip");
    EXPECT_TRUE(colourNear(pixel(shot, 60, 50), 0xFF00FF00));
    // The view spans x 20 to 120 and y 20 to 80, which makes this the last pixel inside its
    // corner.
    EXPECT_TRUE(colourNear(pixel(shot, 119, 79), 0xFF00FF00));
    EXPECT_TRUE(colourNear(pixel(shot, 121, 50), 0xFF000000)); // right of the view
    EXPECT_TRUE(colourNear(pixel(shot, 60, 81), 0xFF000000));  // below it
    EXPECT_TRUE(colourNear(pixel(shot, 10, 10), 0xFF000000));
    scroller->Mask = false;
    shot = capture();
    // The same two points that were black now show the content, so it was the mask that hid them.
    EXPECT_TRUE(colourNear(pixel(shot, 121, 50), 0xFF00FF00));
    EXPECT_TRUE(colourNear(pixel(shot, 60, 81), 0xFF00FF00));
}

TEST_F(Scroller, StopsMovingOffStage) {
    build(false);
    scroller->VelocityY = -10;
    frame();
    EXPECT_EQ(scroller->Content->y(), -10);
    stage->removeChild(scroller);
    frame(3);
    // A scroller still being updated would have coasted on from -10 during these three frames.
    EXPECT_EQ(scroller->Content->y(), -10);
}

} // namespace
