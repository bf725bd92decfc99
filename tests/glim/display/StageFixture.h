/*
 * Opens one headless window and stage per test, lets the test drive posted work, and gives it
 * captures and pixel checks. GlimUtils::Poster and the window share one loop, which settle and
 * settleUntil pump, so a test can choose when completions land. open has to succeed before stage
 * is used. close undoes it and also clears the process-wide hooks, which is why a test may close
 * and open again at another size. capture yields a bitmap that pixel samples and colourNear
 * compares.
 */
#pragma once
// A headless window with a stage over GPU surface 0, drawn on Mesa's software renderer, and
// helpers to make pages from solid bitmaps and read pixels back.
#include <cairo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "glim/display/GlimImage.h"
#include "glim/display/GlimStage.h"
#include "glim/texture/GlimTexture.h"
#include "glim/texture/GlimTexturePage.h"
#include "glim/texture/GlimUtils.h"
#include "platform/Loop.h"
#include "platform/Window.h"
#include "platform/gpu/Context.h"
#include "platform/gpu/Surface.h"
#include "platform/vector/Bitmap.h"
#include "zuvo/Console.h"

namespace glimtest {

class StageFixture : public ::testing::Test {
protected:
    int W = 128, H = 96;

    void SetUp() override { open(W, H); }
    void TearDown() override { close(); }

    // A failed ASSERT returns from open alone. In SetUp that makes gtest skip the test body, but a
    // test that calls open itself carries on.
    void open(int w, int h) {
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
        // The lambda holds this, so close must clear Poster before the fixture dies.
        glim::GlimUtils::Poster = [this](std::function<void()> f) { loop.post(std::move(f)); };
        stage = glim::GlimStage::create(*window, [this](std::shared_ptr<platform::gpu::Context> c) {
            ready = c;
            ++readyCalls;
        });
        // The callback has to have run inside create for this to hold; nothing pumps the loop in
        // between.
        ASSERT_TRUE(ready) << "no GPU context";
        stage->setErrorChecking(true);
    }
    void close() {
        // Children leave while the stage still exists, so their removal can still reach it. The
        // null check lets close run after a failed open.
        if (stage) stage->removeChildren();
        stage.reset();
        platform::gpu::Surface::get(0).reset();
        window.reset();
        glim::GlimUtils::Poster = nullptr;
        glim::GlimUtils::DecodeLoop = nullptr;
        glim::GlimUtils::ScreenPixelDensity = 1;
        zuvo::Console::LogHook = nullptr;
    }
    // Runs posted completions (decoded images, uploads).
    void settle() { loop.runPending(); }
    // Runs posted work until `done` holds (work from other threads included), for at most 5 s.
    bool settleUntil(const std::function<bool()>& done) {
        // done is called up to twice per pass and once more for the result, so it must bear
        // repeated calls. The second check skips the sleep once the work has landed.
        for (int i = 0; i < 5000 && !done(); ++i) {
            loop.runPending();
            if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    static std::shared_ptr<platform::Bitmap> solid(int w, int h, std::uint32_t argb, bool transparent = true) {
        return std::make_shared<platform::Bitmap>(w, h, transparent, argb);
    }
    static std::shared_ptr<glim::GlimImage> image(const std::shared_ptr<platform::Bitmap>& bmp, bool transparent = true,
                                                  double x = 0, double y = 0) {
        auto tex = glim::GlimTexture::fromAnything(
            bmp, glim::Rectangle{0, 0, double(bmp->width()), double(bmp->height())}, transparent);
        auto img = std::make_shared<glim::GlimImage>(tex);
        img->setX(x);
        img->setY(y);
        return img;
    }
    platform::Bitmap capture() { return stage->screenCapture(); }
    // Unpremultiplied 0xAARRGGBB of the capture.
    std::uint32_t pixel(const platform::Bitmap& shot, int x, int y) { return shot.getPixel(x, y); }
    static void savePng(platform::Bitmap& shot, const std::string& path) {
        cairo_surface_t* s = shot.cairoSurface();
        cairo_surface_write_to_png(s, path.c_str());
        cairo_surface_destroy(s);
    }
    // Log lines of the test, as "level:text".
    void captureLog() {
        zuvo::Console::LogHook = [this](int level, const std::string& text) {
            logLines.push_back(std::to_string(level) + ":" + text);
        };
    }
    // Searching backwards from position 0 can match only at the start of a line: "2:load" finds
    // "2:load failed" but not "12:load failed".
    bool logged(const std::string& prefix) const {
        for (auto& l : logLines)
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }
    std::vector<std::string> logLines;

    // Declared before window and stage so that it is destroyed after them, as both were given
    // access to it.
    platform::Loop loop;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<glim::GlimStage> stage;
    std::shared_ptr<platform::gpu::Context> ready;
    int readyCalls = 0;
};

// Channels of 0xAARRGGBB within ±tol.
inline ::testing::AssertionResult colourNear(std::uint32_t actual, std::uint32_t expected, int tol = 2) {
    // Channels are compared one by one, so a carry cannot hide a difference: 0xFF0000FF against
    // 0xFF000100 is off by 255 in blue, not by 1.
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
