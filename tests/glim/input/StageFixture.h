#pragma once
// A headless window and stage on Mesa's software renderer, with the shell's frame order: the
// stage's input step (priority 1000), then the frame clock, then drawing.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "glim/display/GlimImage.h"
#include "glim/display/GlimStage.h"
#include "glim/input/GlimTouchInput.h"
#include "glim/texture/GlimTexture.h"
#include "platform/Clock.h"
#include "platform/Loop.h"
#include "platform/Window.h"
#include "platform/gpu/Context.h"
#include "platform/gpu/Surface.h"
#include "platform/vector/Bitmap.h"
#include "zuvo/Time.h"

namespace glimtest {

class StageFixture : public ::testing::Test {
protected:
    static constexpr int W = 200, H = 160;

    // touchPoints: what the device reports (0: the mouse is recorded, else touch points).
    void makeStage(int touchPoints, int width = W, int height = H) {
        platform::Clock::setManual(true);
        platform::Clock::advance(1000); // presses never fall on the clock's zero
        loop.setHeadless(true);
        platform::WindowOptions o;
        o.width = width;
        o.height = height;
        o.headless = true;
        o.loop = &loop;
        auto r = platform::Window::create(o);
        ASSERT_TRUE(r) << r.error();
        window = *r;
        glim::GlimStage::DeviceTouchPoints = touchPoints;
        if (beforeContext)
            platform::gpu::Surface::setPoster([this](std::function<void()> f) { loop.post(std::move(f)); });
        stage = glim::GlimStage::create(*window, [this](auto ctx) { ready = ctx != nullptr; });
        if (beforeContext) {
            ASSERT_FALSE(ready);
            beforeContext();
        }
        loop.runPending();
        platform::gpu::Surface::setPoster(nullptr);
        ASSERT_TRUE(ready);
        stage->Context->enableErrorChecking(true);
        loop.addEventListener(platform::Loop::ENTER_FRAME, frameFn);
    }
    void TearDown() override {
        loop.removeEventListener(platform::Loop::ENTER_FRAME, frameFn);
        if (stage) stage->removeChildren();
        stage.reset();
        platform::gpu::Surface::get(0).reset();
        glim::GlimStage::DeviceTouchPoints = -1;
        window.reset();
    }

    void frame(int n = 1) { loop.stepFrames(n); }
    void press(double x, double y) { glim::GlimTouchInput::press(*stage, x, y); }
    void move(double x, double y) { glim::GlimTouchInput::move(*stage, x, y); }
    void release(double x, double y) { glim::GlimTouchInput::release(*stage, x, y); }

public:
    // A texture of its own page, one solid colour (0xAARRGGBB, premultiplied).
    static std::shared_ptr<glim::GlimTexture> solid(int w, int h, std::uint32_t argb, int offsetX = 0,
                                                    int offsetY = 0) {
        auto bmp = std::make_shared<platform::Bitmap>(w, h, true, argb);
        return glim::GlimTexture::fromAnything(glim::TextureSource(bmp), glim::Rectangle{0, 0, double(w), double(h)},
                                               true, 1, offsetX, offsetY);
    }
    static std::shared_ptr<glim::GlimImage> image(const std::string& id, int w, int h,
                                                  std::uint32_t argb = 0xFFFF0000) {
        auto img = std::make_shared<glim::GlimImage>(solid(w, h, argb));
        img->TextureOwner = true;
        img->ID = id;
        return img;
    }

protected:
    // What the next frame shows, as 0xAARRGGBB words (opaque).
    static std::uint32_t pixel(const platform::Bitmap& shot, int x, int y) { return shot.row(y)[x]; }
    platform::Bitmap capture() { return stage->screenCapture(); }
    // Writes the capture where KIWABI_SHOTS points, to look at by eye; nothing otherwise.
    static void keepShot(platform::Bitmap& shot, const std::string& name) {
        if (const char* dir = std::getenv("KIWABI_SHOTS"))
            cairo_surface_write_to_png(shot.cairoSurface(), (std::string(dir) + "/" + name + ".png").c_str());
    }

    platform::Loop loop;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<glim::GlimStage> stage;
    bool ready = false;
    // When set, the context is announced through the loop and this runs before it comes.
    std::function<void()> beforeContext;
    platform::Listener frameFn{[this](platform::Event&) {
        zuvo::Time::shared().frameUpdate();
        if (stage) stage->draw();
    }};
};

// Channels of 0xAARRGGBB within ±tol.
inline ::testing::AssertionResult colourNear(std::uint32_t actual, std::uint32_t expected, int tol = 3) {
    for (int shift = 0; shift < 32; shift += 8) {
        int a = int((actual >> shift) & 0xFF), e = int((expected >> shift) & 0xFF);
        if (std::abs(a - e) > tol) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "0x%08X vs expected 0x%08X", actual, expected);
            return ::testing::AssertionFailure() << buf;
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace glimtest
