// SPDX-License-Identifier: GPL-3.0-or-later
// A whole scene driven through the stage's input path: a button, a scroller of 30 images, a
// line that follows scripted drags and a running emitter. Set KIWABI_SHOTS to a folder to keep
// the screenshot.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "StageFixture.h"
#include "glim/controls/GlimButton.h"
#include "glim/controls/GlimTouchScroller.h"
#include "glim/events/TouchEvent.h"
#include "glim/lines/GlimLine.h"
#include "glim/particles/GlimEmitter.h"
#include "nlohmann/json.hpp"

using namespace glim;
using glimtest::colourNear;
using glimtest::StageFixture;

namespace {

class DemoScene : public StageFixture {};

TEST_F(DemoScene, ButtonScrollerLineAndEmitter) {
    makeStage(1, 400, 300);
    stage->setBackgroundColor(0x334455);

    auto button = std::make_shared<GlimButton>(solidTexture(80, 20, 0xFFFFFFFF), solidTexture(120, 50, 0xFF2266CC));
    button->setX(20);
    button->setY(20);
    int clicks = 0;
    button->ClickHandler = [&](const std::optional<zuvo::Value>&) { ++clicks; };
    stage->addChild(button);

    auto scroller = std::make_shared<GlimTouchScroller>(200, 120);
    scroller->setX(180);
    scroller->setY(20);
    scroller->ScrollHorizontal = false;
    scroller->ContentHeight = 30 * 34;
    for (int i = 0; i < 30; ++i) {
        auto row = image("row" + std::to_string(i), 180, 30, i % 2 ? 0xFFE0A030 : 0xFF30A0E0);
        row->setX(10);
        row->setY(i * 34);
        scroller->Content->addChild(row);
    }
    stage->addChild(scroller);

    auto line = std::make_shared<GlimLine>(200, 8, 0xFF3366);
    stage->addChild(line);
    // Like a tracing game: drags that start outside the controls draw.
    bool drawing = false;
    stage->addEventListener(TouchEvent::DOWN, platform::Listener([&](platform::Event& e) {
                                auto& t = static_cast<TouchEvent&>(e);
                                drawing = true;
                                line->addPoint(t.stageX, t.stageY);
                            }));
    stage->addEventListener(TouchEvent::DRAG, platform::Listener([&](platform::Event& e) {
                                auto& t = static_cast<TouchEvent&>(e);
                                if (drawing) line->addPoint(t.stageX, t.stageY);
                            }));
    stage->addEventListener(TouchEvent::UP, platform::Listener([&](platform::Event&) { drawing = false; }));

    auto sparks = GlimParticles::create(
        solidTexture(6, 6, 0xFFFFFFFF, -3, -3),
        zuvo::Value(zuvo::Dict::fromObject(nlohmann::json{{"number", 240},
                                                          {"duration", 1.5},
                                                          {"polar", true},
                                                          {"sourceradius", 8},
                                                          {"velocityy", -45},
                                                          {"velocityvaryy", 10},
                                                          {"startcolor", "0xFFDD33FF"},
                                                          {"endcolor", "0xFF330000"},
                                                          {"startsize", 1.2},
                                                          {"endsize", 0.4},
                                                          {"seed", 7}})));
    auto emitter = std::make_shared<GlimEmitter>(sparks);
    emitter->setX(310);
    emitter->setY(225);
    stage->addChild(emitter);

    // A tap on the button.
    press(60, 45);
    frame();
    release(60, 45);
    frame(2);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(line->numPoints(), 0u); // the button stopped the walk: nothing drew

    // A flick up on the scroller.
    press(280, 120);
    frame();
    for (int y = 110; y >= 50; y -= 15) {
        move(280, y);
        frame();
    }
    release(280, 50);
    frame(60);
    double scrolled = -scroller->Content->y();
    EXPECT_GT(scrolled, 100);
    EXPECT_LE(scrolled, scroller->ContentHeight - 120);
    EXPECT_EQ(line->numPoints(), 0u);

    // A wavy stroke in the free area, one finger position per frame.
    press(30, 200);
    frame();
    for (int i = 1; i <= 30; ++i) {
        move(30 + i * 6, 200 + 35 * std::sin(i * 0.25));
        frame();
    }
    release(210, 200 + 35 * std::sin(30 * 0.25));
    frame(30);
    EXPECT_EQ(line->numPoints(), 31u);

    auto shot = capture();
    keepShot(shot, "demo-scene");
    EXPECT_TRUE(colourNear(pixel(shot, 30, 30), 0xFF2266CC));  // the button face
    EXPECT_TRUE(colourNear(pixel(shot, 80, 45), 0xFFFFFFFF));  // its label
    EXPECT_TRUE(colourNear(pixel(shot, 31, 200), 0xFFFF3366)); // the stroke's first point
    EXPECT_TRUE(colourNear(pixel(shot, 30 + 10 * 6, int(200 + 35 * std::sin(2.5))), 0xFFFF3366));
    EXPECT_TRUE(colourNear(pixel(shot, 280, 150), 0xFF334455)); // below the scroller's view: clipped
    EXPECT_TRUE(colourNear(pixel(shot, 185, 80), 0xFF334455));  // left margin of the rows
    int rowPixels = 0, sparkPixels = 0;
    for (int y = 20; y < 140; ++y) rowPixels += pixel(shot, 280, y) != 0xFF334455;
    for (int y = 160; y < 300; ++y)
        for (int x = 240; x < 380; ++x) sparkPixels += pixel(shot, x, y) != 0xFF334455;
    EXPECT_GT(rowPixels, 80);
    EXPECT_GT(sparkPixels, 200);
}

} // namespace
