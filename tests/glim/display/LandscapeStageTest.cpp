// SPDX-License-Identifier: GPL-3.0-or-later
// A portrait app in a landscape window, on Mesa's software renderer: the stage gets a centred
// area as tall as the window, the bars beside it are drawn in their colour, and the mouse
// lands in stage coordinates.
#include <GLES2/gl2.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SdlEvents.h"
#include "glim/display/GlimImage.h"
#include "glim/display/GlimStage.h"
#include "glim/events/TouchEvent.h"
#include "glim/texture/GlimTexture.h"
#include "platform/AppArea.h"
#include "platform/Clock.h"
#include "platform/Loop.h"
#include "platform/Window.h"
#include "platform/gpu/Context.h"
#include "platform/gpu/Surface.h"
#include "platform/vector/Bitmap.h"

using namespace glim;

namespace {

constexpr std::uint32_t RED = 0xFFE02020;

class LandscapeStage : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Clock::setManual(true);
        platform::Clock::advance(1000);
        loop.setHeadless(true);
        platform::WindowOptions o;
        o.width = 1024;
        o.height = 768;
        o.headless = true;
        o.portraitApp = true;
        o.loop = &loop;
        auto r = platform::Window::create(o);
        ASSERT_TRUE(r) << r.error();
        window = *r;
        GlimStage::DeviceTouchPoints = 0; // the mouse
        stage = GlimStage::create(*window, [this](auto ctx) { ready = ctx != nullptr; });
        loop.runPending();
        ASSERT_TRUE(ready) << "no GPU context";
        stage->setErrorChecking(true);
        // The shell scales the stage by the pixel density: 768 logical units across the area.
        double density = window->width() / 768.0;
        stage->setScaleX(density);
        stage->setScaleY(density);
        stage->setBackgroundColor(0x000000);
        // One picture over the whole design area, 768 x 1024 logical units.
        auto bmp = std::make_shared<platform::Bitmap>(768, 1024, false, RED);
        screen = std::make_shared<GlimImage>(GlimTexture::fromAnything(bmp, Rectangle{0, 0, 768, 1024}, false));
        stage->addChild(screen);
        for (const char* type : {TouchEvent::DOWN, TouchEvent::DRAG, TouchEvent::UP})
            screen->addEventListener(type, platform::Listener([this](platform::Event& e) {
                                         auto& t = static_cast<TouchEvent&>(e);
                                         got.push_back(e.type().substr(3) + " " + std::to_string(int(t.stageX)) + "," +
                                                       std::to_string(int(t.stageY)));
                                     }));
    }
    void TearDown() override {
        if (stage) stage->removeChildren();
        stage.reset();
        platform::gpu::Surface::get(0).reset();
        GlimStage::DeviceTouchPoints = -1;
        window.reset();
    }
    // A left-button event at window pixel (x, y), as the desktop sends it.
    void mouse(Uint32 type, int x, int y) {
        sdltest::pushMouse(window->sdlWindowId(), type, x, y);
    }
    // The whole window as drawn, top row first, 0xRRGGBB.
    std::vector<std::uint32_t> windowPixels() {
        stage->Context->makeCurrent();
        std::vector<std::uint8_t> rgba(1024 * 768 * 4);
        glReadPixels(0, 0, 1024, 768, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        std::vector<std::uint32_t> out(1024 * 768);
        for (int y = 0; y < 768; ++y)
            for (int x = 0; x < 1024; ++x) {
                const std::uint8_t* p = &rgba[(std::size_t(767 - y) * 1024 + x) * 4];
                out[std::size_t(y) * 1024 + x] = std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
            }
        return out;
    }

    platform::Loop loop;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<GlimStage> stage;
    std::shared_ptr<GlimImage> screen;
    bool ready = false;
    std::vector<std::string> got;
};

} // namespace

TEST_F(LandscapeStage, TheAppFillsACentredPortraitAreaWithBarsBeside) {
    EXPECT_EQ(window->appArea(), (platform::AppArea{224, 0, 576, 768, 1024, 768}));
    EXPECT_EQ(stage->ViewPort, (Rectangle{0, 0, 576, 768}));

    // What the automation's screenshot reads is the area alone.
    auto shot = stage->screenCapture();
    ASSERT_EQ(shot.width(), 576);
    ASSERT_EQ(shot.height(), 768);
    EXPECT_EQ(shot.getPixel(0, 0), RED);
    EXPECT_EQ(shot.getPixel(575, 767), RED);

    // The window: bar, area, bar, with sharp edges.
    const std::uint32_t bar = platform::AppArea::BAR_COLOR, red = RED & 0xFFFFFF;
    auto expectBarsBeside = [&](const char* when) {
        auto px = windowPixels();
        auto at = [&](int x, int y) { return px[std::size_t(y) * 1024 + x]; };
        for (int y : {0, 384, 767}) {
            for (int x : {0, 100, 223, 800, 900, 1023}) EXPECT_EQ(at(x, y), bar) << when << " " << x << "," << y;
            for (int x : {224, 512, 799}) EXPECT_EQ(at(x, y), red) << when << " " << x << "," << y;
        }
    };
    expectBarsBeside("captured");

    // Every frame drawn paints the bars, whatever the window held before.
    stage->Context->makeCurrent();
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    stage->invalidate();
    stage->draw();
    ASSERT_EQ(stage->FramesPresented, 1u);
    expectBarsBeside("presented");
}

TEST_F(LandscapeStage, TheMouseLandsInStageCoordinatesAndNotOnTheBars) {
    // A press and release on a bar arrive nowhere.
    mouse(SDL_MOUSEBUTTONDOWN, 100, 384);
    mouse(SDL_MOUSEBUTTONUP, 100, 384);
    loop.stepFrames(1);
    EXPECT_TRUE(got.empty()) << got.front();

    // The area's centre is the design area's centre.
    mouse(SDL_MOUSEBUTTONDOWN, 512, 384);
    loop.stepFrames(1);
    // Dragged out over the right bar, the pointer follows along the area's edge and its
    // release there lets go.
    mouse(SDL_MOUSEMOTION, 1000, 192);
    loop.stepFrames(1);
    mouse(SDL_MOUSEBUTTONUP, 1010, 192);
    loop.stepFrames(1);
    EXPECT_EQ(got, (std::vector<std::string>{"Down 384,512", "Drag 766,256", "Up 766,256"}));
}
