#include <gtest/gtest.h>

#include "StageFixture.h"

using namespace glim;
using glimtest::colourNear;

namespace {

class StageRender : public glimtest::StageFixture {};

TEST_F(StageRender, ClearsToTheBackgroundColourWithOpaqueAlpha) {
    stage->setBackgroundColor(0x336699);
    EXPECT_EQ(stage->BackgroundAlpha, 1);
    auto shot = capture();
    ASSERT_EQ(shot.width(), W);
    ASSERT_EQ(shot.height(), H);
    EXPECT_TRUE(colourNear(pixel(shot, 0, 0), 0xFF336699));
    EXPECT_TRUE(colourNear(pixel(shot, W - 1, H - 1), 0xFF336699));
}

TEST_F(StageRender, DrawsAnImageAtItsPosition) {
    stage->setBackgroundColor(0x000000);
    stage->addChild(image(solid(32, 32, 0xFFFF0000), true, 10, 20));
    settle();
    auto shot = capture();
    EXPECT_TRUE(colourNear(pixel(shot, 10, 20), 0xFFFF0000));
    EXPECT_TRUE(colourNear(pixel(shot, 41, 51), 0xFFFF0000));
    EXPECT_TRUE(colourNear(pixel(shot, 9, 20), 0xFF000000));
    EXPECT_TRUE(colourNear(pixel(shot, 42, 20), 0xFF000000));
    EXPECT_TRUE(colourNear(pixel(shot, 10, 52), 0xFF000000));
}

} // namespace
