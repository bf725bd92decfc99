// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A headless window and a stage over GPU surface 0, drawn on Mesa's software renderer, and
// helpers to make textures and images of one colour, step frames, press and drag on the
// stage and read pixels back.
//
// Two ways to open it:
//  - open(w, h): a plain stage; what textures finish later (decoded images, uploads) waits on
//    the loop until settle() runs it;
//  - makeStage(touchPoints, w, h): the shell's frame order on the manual clock: each frame
//    runs the stage's input step (priority 1000), then the frame clock, then the drawing.
#include <cairo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "glim/display/GlimImage.h"
#include "glim/display/GlimStage.h"
#include "glim/input/GlimTouchInput.h"
#include "glim/texture/GlimTexture.h"
#include "glim/texture/GlimTexturePage.h"
#include "glim/texture/GlimUtils.h"
#include "platform/Clock.h"
#include "platform/Loop.h"
#include "platform/Window.h"
#include "platform/gpu/Context.h"
#include "platform/gpu/Surface.h"
#include "platform/vector/Bitmap.h"
#include "zuvo/Console.h"
#include "zuvo/Time.h"

namespace glimtest {

class StageFixture : public ::testing::Test {
protected:
    StageFixture() : loop(ownLoop_) {}
    // On another loop: the app's main one, for screens that post their work there.
    explicit StageFixture(platform::Loop& onLoop) : loop(onLoop) {}

    void TearDown() override { close(); }

    void open(int w, int h) { openStage(w, h, false); }
    // touchPoints: what the device reports (0: the mouse is recorded, else touch points; -1:
    // what the machine has).
    void makeStage(int touchPoints, int width = 200, int height = 160) {
        platform::Clock::setManual(true);
        platform::Clock::advance(1000); // presses never fall on the clock's zero
        loop.setHeadless(true);
        glim::GlimStage::DeviceTouchPoints = touchPoints;
        openStage(width, height, true);
    }
    void close() {
        if (framesListened_) loop.removeEventListener(platform::Loop::ENTER_FRAME, frameFn);
        framesListened_ = false;
        if (stage) stage->removeChildren();
        stage.reset();
        platform::gpu::Surface::get(0).reset();
        glim::GlimStage::DeviceTouchPoints = -1;
        window.reset();
        glim::GlimUtils::Poster = nullptr;
        glim::GlimUtils::DecodeLoop = nullptr;
        glim::GlimUtils::ScreenPixelDensity = 1;
        zuvo::Console::LogHook = nullptr;
    }

    // Steps the loop n frames (the shell's order after makeStage).
    void frame(int n = 1) { loop.stepFrames(n); }
    // Runs posted completions (decoded images, uploads).
    void settle() { loop.runPending(); }
    // Runs posted work until `done` holds (work from other threads included), for at most 5 s.
    bool settleUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 5000 && !done(); ++i) {
            loop.runPending();
            if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    void press(double x, double y) { glim::GlimTouchInput::press(*stage, x, y); }
    void move(double x, double y) { glim::GlimTouchInput::move(*stage, x, y); }
    void release(double x, double y) { glim::GlimTouchInput::release(*stage, x, y); }

public:
    // A bitmap of one colour (0xAARRGGBB).
    static std::shared_ptr<platform::Bitmap> solidBitmap(int w, int h, std::uint32_t argb, bool transparent = true) {
        return std::make_shared<platform::Bitmap>(w, h, transparent, argb);
    }
    // A texture of its own page, one solid colour (0xAARRGGBB, premultiplied).
    static std::shared_ptr<glim::GlimTexture> solidTexture(int w, int h, std::uint32_t argb, int offsetX = 0,
                                                           int offsetY = 0) {
        return glim::GlimTexture::fromAnything(glim::TextureSource(solidBitmap(w, h, argb)),
                                               glim::Rectangle{0, 0, double(w), double(h)}, true, 1, offsetX, offsetY);
    }
    // An image of the whole bitmap, at (x, y).
    static std::shared_ptr<glim::GlimImage> image(const std::shared_ptr<platform::Bitmap>& bmp, bool transparent = true,
                                                  double x = 0, double y = 0) {
        auto tex = glim::GlimTexture::fromAnything(
            bmp, glim::Rectangle{0, 0, double(bmp->width()), double(bmp->height())}, transparent);
        auto img = std::make_shared<glim::GlimImage>(tex);
        img->setX(x);
        img->setY(y);
        return img;
    }
    // An image named id that owns its one-colour texture.
    static std::shared_ptr<glim::GlimImage> image(const std::string& id, int w, int h,
                                                  std::uint32_t argb = 0xFFFF0000) {
        auto img = std::make_shared<glim::GlimImage>(solidTexture(w, h, argb));
        img->TextureOwner = true;
        img->ID = id;
        return img;
    }

protected:
    // What the next frame shows; every pixel opaque.
    platform::Bitmap capture() { return stage->screenCapture(); }
    // 0xAARRGGBB of the capture.
    static std::uint32_t pixel(const platform::Bitmap& shot, int x, int y) { return shot.getPixel(x, y); }
    static void savePng(platform::Bitmap& shot, const std::string& path) {
        cairo_surface_t* s = shot.cairoSurface();
        cairo_surface_write_to_png(s, path.c_str());
        cairo_surface_destroy(s);
    }
    // Writes the capture where KIWABI_SHOTS points, to look at by eye; nothing otherwise.
    static void keepShot(platform::Bitmap& shot, const std::string& name) {
        if (const char* dir = std::getenv("KIWABI_SHOTS")) savePng(shot, std::string(dir) + "/" + name + ".png");
    }

private:
    platform::Loop ownLoop_;

protected:
    platform::Loop& loop;
    int W = 128, H = 96;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<glim::GlimStage> stage;
    std::shared_ptr<platform::gpu::Context> ready;
    int readyCalls = 0;
    // When set, the context is announced through the loop and this runs before it comes.
    std::function<void()> beforeContext;
    platform::Listener frameFn{[this](platform::Event&) {
        zuvo::Time::shared().frameUpdate();
        if (stage) stage->draw();
    }};

private:
    void openStage(int w, int h, bool shellFrames) {
        W = w;
        H = h;
        platform::WindowOptions o;
        o.width = w;
        o.height = h;
        o.headless = true;
        o.loop = &loop;
        auto r = platform::Window::create(o);
        ASSERT_TRUE(r) << r.error();
        window = *r;
        if (!shellFrames) glim::GlimUtils::Poster = [this](std::function<void()> f) { loop.post(std::move(f)); };
        if (beforeContext)
            platform::gpu::Surface::setPoster([this](std::function<void()> f) { loop.post(std::move(f)); });
        stage = glim::GlimStage::create(*window, [this](std::shared_ptr<platform::gpu::Context> c) {
            ready = c;
            ++readyCalls;
        });
        if (beforeContext) {
            ASSERT_FALSE(ready);
            beforeContext();
        }
        if (shellFrames || beforeContext) loop.runPending();
        platform::gpu::Surface::setPoster(nullptr);
        ASSERT_TRUE(ready) << "no GPU context";
        stage->setErrorChecking(true);
        if (shellFrames && !framesListened_) {
            loop.addEventListener(platform::Loop::ENTER_FRAME, frameFn);
            framesListened_ = true;
        }
    }
    bool framesListened_ = false;
};

// Channels of 0xAARRGGBB within ±tol.
inline ::testing::AssertionResult colourNear(std::uint32_t actual, std::uint32_t expected, int tol = 2) {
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
