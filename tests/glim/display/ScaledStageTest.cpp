// SPDX-License-Identifier: GPL-3.0-or-later
// An app laid out once, in a window the window manager later gives other sizes (maximized,
// full screen, tiled), on Mesa's software renderer: the whole app shows scaled to fit,
// centred, with bars beside it or above and below; the stage keeps its size; the mouse lands
// in the same stage coordinates wherever the app shows; the screenshot is the app's own size.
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
#include "platform/ResizeEvent.h"
#include "platform/Window.h"
#include "platform/gpu/Context.h"
#include "platform/gpu/Surface.h"
#include "platform/vector/Bitmap.h"

using namespace glim;

namespace {

constexpr std::uint32_t RED = 0xFFE02020, BLUE = 0xFF2020E0;

class ScaledStage : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Clock::setManual(true);
        platform::Clock::advance(1000);
        loop.setHeadless(true);
        platform::WindowOptions o;
        // Headless windows draw on a GPU surface of the size they opened with, so this one
        // opens as large as any size below; the app in it is 900 x 1200 at x 300.
        o.width = 1500;
        o.height = 1200;
        o.headless = true;
        o.portraitApp = true;
        o.scaleToFit = true;
        o.loop = &loop;
        auto r = platform::Window::create(o);
        ASSERT_TRUE(r) << r.error();
        window = *r;
        GlimStage::DeviceTouchPoints = 0; // the mouse
        stage = GlimStage::create(*window, [this](auto ctx) { ready = ctx != nullptr; });
        loop.runPending();
        ASSERT_TRUE(ready) << "no GPU context";
        double density = window->width() / 768.0;
        stage->setScaleX(density);
        stage->setScaleY(density);
        stage->setBackgroundColor(0x000000);
        // The design area, 768 x 1024 logical units: red on the left half, blue on the right.
        auto bmp = std::make_shared<platform::Bitmap>(768, 1024, false, RED);
        bmp->fillRect(384, 0, 384, 1024, BLUE);
        screen = std::make_shared<GlimImage>(GlimTexture::fromAnything(bmp, Rectangle{0, 0, 768, 1024}, false));
        stage->addChild(screen);
        for (const char* type : {TouchEvent::DOWN, TouchEvent::DRAG, TouchEvent::UP})
            screen->addEventListener(type, platform::Listener([this](platform::Event& e) {
                                         auto& t = static_cast<TouchEvent&>(e);
                                         got.push_back(e.type().substr(3) + " " + std::to_string(int(t.stageX)) + "," +
                                                       std::to_string(int(t.stageY)));
                                     }));
        loop.addEventListener(platform::ResizeEvent::RESIZE,
                              platform::Listener([this](platform::Event&) { resized = true; }));
    }
    void TearDown() override {
        if (stage) stage->removeChildren();
        stage.reset();
        platform::gpu::Surface::get(0).reset();
        GlimStage::DeviceTouchPoints = -1;
        window.reset();
    }
    void mouse(Uint32 type, int x, int y) { sdltest::pushMouse(window->sdlWindowId(), type, x, y); }
    // The window at its new size, drawn: its pixels, top row first, 0xRRGGBB.
    std::vector<std::uint32_t> drawnAt(int w, int h) {
        window->setSize(w, h);
        stage->draw();
        stage->Context->makeCurrent();
        std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        std::vector<std::uint32_t> out(std::size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* p = &rgba[(std::size_t(h - 1 - y) * w + x) * 4];
                out[std::size_t(y) * w + x] = std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
            }
        return out;
    }

    platform::Loop loop;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<GlimStage> stage;
    std::shared_ptr<GlimImage> screen;
    bool ready = false, resized = false;
    std::vector<std::string> got;
};

} // namespace

TEST_F(ScaledStage, EveryWindowSizeShowsTheWholeAppCentredWithBars) {
    const std::uint32_t bar = platform::AppArea::BAR_COLOR, red = RED & 0xFFFFFF, blue = BLUE & 0xFFFFFF;
    struct Case {
        int w, h;
        platform::AppArea area; // where the app shows
    } cases[] = {
        {1200, 900, {262, 0, 675, 900, 1200, 900, 900, 1200}},  // wide: bars beside
        {500, 500, {62, 0, 375, 500, 500, 500, 900, 1200}},     // small and square
        {600, 1200, {0, 200, 600, 800, 600, 1200, 900, 1200}},  // tall: bars above and below
        {1200, 1200, {150, 0, 900, 1200, 1200, 1200, 0, 0}},    // its own size with wider bars
        {1500, 1200, {300, 0, 900, 1200, 1500, 1200, 0, 0}},    // back to where it started
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        auto px = drawnAt(c.w, c.h);
        const platform::AppArea& a = c.area;
        ASSERT_EQ(window->appArea(), a);
        EXPECT_EQ(window->width(), 900);
        EXPECT_EQ(window->height(), 1200);
        EXPECT_EQ(stage->ViewPort, (Rectangle{0, 0, 900, 1200})) << "the stage keeps its size";
        auto at = [&](int x, int y) { return px[std::size_t(y) * c.w + x]; };
        // The app's corners (two pixels in: the picture's own edge is filtered) and the middle
        // of each half.
        const int left = a.x, right = a.x + a.width - 1, top = a.y, bottom = a.y + a.height - 1, mid = a.y + a.height / 2;
        EXPECT_EQ(at(left + 2, top + 2), red);
        EXPECT_EQ(at(left + 2, bottom - 2), red);
        EXPECT_EQ(at(right - 2, top + 2), blue);
        EXPECT_EQ(at(right - 2, bottom - 2), blue);
        EXPECT_EQ(at(a.x + a.width / 4, mid), red);
        EXPECT_EQ(at(a.x + a.width * 3 / 4, mid), blue);
        // The bars, sharp against the app.
        if (a.x > 0) {
            EXPECT_EQ(at(0, mid), bar);
            EXPECT_EQ(at(left - 1, mid), bar);
            EXPECT_EQ(at(right + 1, mid), bar);
            EXPECT_EQ(at(c.w - 1, mid), bar);
        }
        if (a.y > 0) {
            EXPECT_EQ(at(c.w / 2, 0), bar);
            EXPECT_EQ(at(c.w / 2, top - 1), bar);
            EXPECT_EQ(at(c.w / 2, bottom + 1), bar);
            EXPECT_EQ(at(c.w / 2, c.h - 1), bar);
        }
        // The screenshot is the app at its own size, whatever it shows at.
        auto shot = stage->screenCapture();
        ASSERT_EQ(shot.width(), 900);
        ASSERT_EQ(shot.height(), 1200);
        EXPECT_EQ(shot.getPixel(5, 5), RED);
        EXPECT_EQ(shot.getPixel(894, 1194), BLUE);
        EXPECT_EQ(shot.getPixel(420, 600), RED);
        EXPECT_EQ(shot.getPixel(480, 600), BLUE);
    }
    EXPECT_FALSE(resized) << "the app never sees the window change size";
}

TEST_F(ScaledStage, TheMouseLandsInStageCoordinatesThroughTheSameScale) {
    window->setSize(1200, 900); // the app shows 675 x 900 at x 262
    stage->draw();
    // A press and release on a bar arrive nowhere.
    mouse(SDL_MOUSEBUTTONDOWN, 100, 450);
    mouse(SDL_MOUSEBUTTONUP, 100, 450);
    loop.stepFrames(1);
    EXPECT_TRUE(got.empty()) << got.front();
    // The window's centre is the design's centre; the app's bottom-right corner its corner.
    mouse(SDL_MOUSEBUTTONDOWN, 600, 450);
    loop.stepFrames(1);
    mouse(SDL_MOUSEMOTION, 936, 899);
    loop.stepFrames(1);
    // Dragged out over the right bar, it follows along the app's edge.
    mouse(SDL_MOUSEMOTION, 1150, 225);
    loop.stepFrames(1);
    mouse(SDL_MOUSEBUTTONUP, 1150, 225);
    loop.stepFrames(1);
    EXPECT_EQ(got, (std::vector<std::string>{"Down 384,512", "Drag 766,1022", "Drag 767,256", "Up 767,256"}));

    // Smaller than the app, with bars above and below.
    got.clear();
    window->setSize(300, 800); // 300 x 400 at y 200, a third of the app's size
    stage->draw();
    mouse(SDL_MOUSEBUTTONDOWN, 150, 100); // the top bar
    mouse(SDL_MOUSEBUTTONUP, 150, 100);
    loop.stepFrames(1);
    mouse(SDL_MOUSEBUTTONDOWN, 75, 300); // a quarter across, a quarter down the app
    loop.stepFrames(1);
    mouse(SDL_MOUSEBUTTONUP, 75, 300);
    loop.stepFrames(1);
    EXPECT_EQ(got, (std::vector<std::string>{"Down 192,256", "Up 192,256"}));
}
