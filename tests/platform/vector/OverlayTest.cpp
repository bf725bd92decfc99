// SPDX-License-Identifier: GPL-3.0-or-later
// The overlay container: drawn only with visible children, in its two window modes.
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "platform/gpu/Context.h"
#include "platform/vector/Overlay.h"
#include "platform/vector/Shape.h"

using namespace platform;
using namespace platform::vector;

namespace {
std::shared_ptr<Shape> square(double size, uint32_t rgb) {
    auto s = Shape::create();
    s->graphics().beginFill(rgb);
    s->graphics().drawRect(0, 0, size, size);
    return s;
}
} // namespace

TEST(Overlay, DrawsOnlyWhileAChildIsVisible) {
    Overlay o;
    Bitmap b(50, 50, true, 0xFF123456);
    EXPECT_FALSE(o.hasVisibleChildren());
    EXPECT_FALSE(o.render(b));
    EXPECT_EQ(b.getPixel(5, 5), 0u); // cleared all the same
    auto s = square(20, 0xFF0000);
    o.container()->addChild(s);
    EXPECT_TRUE(o.render(b));
    EXPECT_EQ(b.getPixel(5, 5), 0xFFFF0000u);
    EXPECT_EQ(b.getPixel(30, 30), 0u);
    s->setVisible(false);
    EXPECT_FALSE(o.hasVisibleChildren());
}

TEST(Overlay, ScaleModes) {
    Overlay o;
    o.setContentSize(200, 100);
    o.container()->addChild(square(100, 0x00FF00)); // the left half of the design area
    struct Case {
        OverlayScaleMode mode;
        int w, h;
        int insideX, insideY, outsideX, outsideY;
    } cases[] = {
        // unscaled, from the top-left corner
        {OverlayScaleMode::NoScaleTopLeft, 400, 400, 95, 95, 105, 50},
        // twice the design width, three times its height: scale 2, centred vertically (top 50)
        {OverlayScaleMode::ScaleToFitLeft, 400, 300, 195, 245, 195, 45},
        // wide window: scale 1.5 by the height, kept at the left edge
        {OverlayScaleMode::ScaleToFitLeft, 900, 150, 145, 145, 155, 10},
    };
    for (auto& c : cases) {
        o.setScaleMode(c.mode);
        Bitmap b(c.w, c.h);
        ASSERT_TRUE(o.render(b));
        EXPECT_EQ(b.getPixel(c.insideX, c.insideY), 0xFF00FF00u) << c.w << "x" << c.h;
        EXPECT_EQ(b.getPixel(c.outsideX, c.outsideY), 0u) << c.w << "x" << c.h;
    }
    // the container's own scale applies inside the mode (the app sets it to the pixel density)
    o.setScaleMode(OverlayScaleMode::NoScaleTopLeft);
    o.container()->setScale(0.5);
    Bitmap b(100, 100);
    o.render(b);
    EXPECT_EQ(b.getPixel(45, 45), 0xFF00FF00u);
    EXPECT_EQ(b.getPixel(55, 10), 0u);
}

TEST(Overlay, DrawsOverTheBackBufferAndFollowsChanges) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_Window* window = SDL_CreateWindow("overlay", 0, 0, 64, 48, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    {
        auto created = gpu::Context::create(window);
        ASSERT_TRUE(created) << created.error();
        auto ctx = *created;
        // keep Mesa's driver loaded to the end, so that its leaks are known by name
        for (const char* lib : {"swrast_dri.so", "kms_swrast_dri.so", "libgallium_dri.so"})
            dlopen((std::string("/usr/lib/x86_64-linux-gnu/dri/") + lib).c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        ctx->enableErrorChecking(true);
        ctx->configureBackBuffer(64, 48, 0, false);
        Overlay o;
        auto s = Shape::create();
        s->graphics().beginFill(0xFF0000, 0.5);
        s->graphics().drawRect(0, 0, 20, 10);
        o.container()->addChild(s);
        auto at = [&](int x, int y) { return ctx->readPixels()[size_t(y) * 64 + x]; };

        ctx->clear(0, 0, 1, 1);
        o.drawOnGpu(*ctx);
        EXPECT_EQ(at(5, 5), 0xFF80007Fu); // half red over blue, premultiplied blending
        EXPECT_EQ(at(19, 9), 0xFF80007Fu);
        EXPECT_EQ(at(20, 10), 0xFF0000FFu);

        s->setX(30); // a change is drawn at the next frame
        ctx->clear(0, 0, 1, 1);
        o.drawOnGpu(*ctx);
        EXPECT_EQ(at(5, 5), 0xFF0000FFu);
        EXPECT_EQ(at(35, 5), 0xFF80007Fu);

        s->setVisible(false); // nothing visible: the back buffer is left alone
        ctx->clear(0, 1, 0, 1);
        o.drawOnGpu(*ctx);
        EXPECT_EQ(at(35, 5), 0xFF00FF00u);
        o.releaseGpu();
    }
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
