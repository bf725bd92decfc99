// SPDX-License-Identifier: GPL-3.0-or-later
// Tweens driving real display objects on a stage: the properties they move, "ClearEasers",
// leaving the stage, and REMOVE.
#include <gtest/gtest.h>

#include "StageFixture.h"
#include "zuvo/Time.h"
#include "zuvo/easing/EaseAny.h"
#include "zuvo/easing/Easers.h"

using namespace glim;
using glimtest::colourNear;
using zuvo::EaseAny;

namespace {

// Runs tweens on images attached to a stage and checks the properties after a counted number of
// clock updates. SetUp swaps the shared clock for one paced at 4 frames a second, so each update
// is worth a quarter second and a one-second linear tween ends on the fourth. The tests step that
// clock through frames() and then read the object back. TearDown must put the earlier clock back,
// since the temporary one points at a loop owned by the fixture.
class TweenTarget : public glimtest::StageFixture {
protected:
    void SetUp() override {
        open(128, 96);
        saved = zuvo::Time::Singleton;
        clockLoop.setFrameRate(4);
        zuvo::Time::Singleton = std::make_shared<zuvo::Time>(false, &clockLoop);
    }
    void TearDown() override {
        zuvo::Time::Singleton = saved;
        // FrameTime is static, so restoring the singleton does not reset it for later tests.
        zuvo::Time::FrameTime = 1.0 / 60;
        StageFixture::TearDown();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) zuvo::Time::Singleton->frameUpdate();
    }
    platform::Loop clockLoop;
    std::shared_ptr<zuvo::Time> saved;
};

TEST_F(TweenTarget, MovesTheNamedPropertiesOfAnImage) {
    stage->setBackgroundColor(0x000000);
    auto img = image(solidBitmap(16, 16, 0xFFFFFFFF));
    stage->addChild(img);
    bool done = false;
    EaseAny::start(img, zuvo::Easers::linear, 1, [&](auto) { done = true; })
        ->add("x", 0, 40)
        .add("alpha", 1, 0.5)
        .add("rotation", 0, 190)
        .add("shade", 1, 0)
        .add("scaleY", 1, 2);
    EXPECT_EQ(img->x(), 0);
    // Two of four steps: x is 40 * 0.5 = 20 and rotation 190 * 0.5 = 95.
    frames(2);
    EXPECT_DOUBLE_EQ(img->x(), 20);
    EXPECT_DOUBLE_EQ(img->alpha, 0.75);
    EXPECT_DOUBLE_EQ(img->rotation(), 95);
    EXPECT_DOUBLE_EQ(img->ColorMultRed, 0.5);
    frames(2);
    EXPECT_TRUE(done);
    EXPECT_DOUBLE_EQ(img->x(), 40);
    EXPECT_DOUBLE_EQ(img->rotation(), -170); // wrapped by the setter
    EXPECT_EQ(img->tint(), 0u);
    EXPECT_DOUBLE_EQ(img->scaleY(), 2);
    auto shot = capture();
    EXPECT_TRUE(colourNear(pixel(shot, 38, 2), 0xFF000000)); // shade 0: black on black
}

TEST_F(TweenTarget, ClearEasersStopsAndLeavingTheStageStopsSilently) {
    auto img = image(solidBitmap(8, 8, 0xFFFFFFFF));
    stage->addChild(img);
    int finished = 0;
    auto a = EaseAny::start(img, zuvo::Easers::linear, 1, [&](auto) { ++finished; });
    a->add("y", 0, 100);
    // One step of four takes y from 0 to 25, and the later check expects it to stay there.
    frames(1);
    img->clearEasers();
    EXPECT_TRUE(a->isStopped());
    frames(4);
    EXPECT_DOUBLE_EQ(img->y(), 25);

    // The explicit start of 0 rewinds y, so reaching 25 again proves this second tween ran before
    // the removal.
    auto b = EaseAny::start(img, zuvo::Easers::linear, 1, [&](auto) { ++finished; });
    b->add("y", 0, 100);
    frames(1);
    stage->removeChild(img);
    frames(4);
    EXPECT_TRUE(b->isStopped());
    EXPECT_DOUBLE_EQ(img->y(), 25);
    EXPECT_EQ(finished, 0);
    img->clearEasers(); // off stage: nothing to stop, nothing happens
}

TEST_F(TweenTarget, RemoveTakesTheObjectOutOfItsParent) {
    auto group = std::make_shared<GlimObjectContainer>();
    stage->addChild(group);
    auto img = image(solidBitmap(8, 8, 0xFFFFFFFF));
    group->addChild(img);
    EaseAny::start(img, zuvo::Easers::deccel, 0.5, EaseAny::REMOVE)->add("alpha", 1, 0);
    // Half a second is two steps, just enough to finish and trigger REMOVE.
    frames(2);
    EXPECT_EQ(img->parent(), nullptr);
    EXPECT_EQ(group->numChildren(), 0);
    EXPECT_EQ(img->stage(), nullptr);
}

} // namespace
