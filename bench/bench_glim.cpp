// SPDX-License-Identifier: GPL-3.0-or-later
// CPU cost of drawing a frame of the display engine on the real GPU path (Mesa's llvmpipe when
// run headless): N images of 128 × 128 from one page, mixed tints and alphas, at 768 × 1024.
//
//   bench_glim [frames]        (SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1)
//
// Prints, per scene, the main thread's CPU time per frame (the engine's own work: traversal,
// matrices, state and draw calls) and the wall time per frame (which includes waiting for the
// software rasteriser's threads at present), as median and 95th percentile.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "glim/display/GlimImage.h"
#include "glim/display/GlimStage.h"
#include "glim/texture/GlimTexture.h"
#include "glim/texture/GlimTexturePage.h"
#include "platform/Loop.h"
#include "platform/Window.h"
#include "platform/gpu/Context.h"

using namespace glim;

namespace {

double now(clockid_t clock) {
    timespec ts;
    clock_gettime(clock, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

// A 1024 × 1024 page of 64 pictures of 128 × 128 (concentric squares in eight colours).
std::shared_ptr<GlimTexturePage> makePage() {
    auto bmp = std::make_shared<platform::Bitmap>(1024, 1024);
    std::uint32_t colours[] = {0xFFE04040, 0xFF40C040, 0xFF4060E0, 0xFFE0A000,
                               0xFFA040E0, 0xFF40C0C0, 0xFFE060A0, 0xFF808080};
    for (int i = 0; i < 64; ++i) {
        int x = i % 8 * 128, y = i / 8 * 128;
        for (int r = 0; r < 4; ++r)
            bmp->fillRect(x + r * 16, y + r * 16, 128 - r * 32, 128 - r * 32, colours[(i + r) % 8]);
    }
    auto page = GlimTexturePage::create(bmp, Rectangle{0, 0, 1024, 1024}, true, 1);
    for (int i = 0; i < 64; ++i)
        page->add("p" + std::to_string(i), unsigned(i % 8 * 128), unsigned(i / 8 * 128), 128, 128, -64, -64);
    return page;
}

void scene(GlimStage& stage, GlimTexturePage& page, int count) {
    stage.removeChildren();
    std::uint32_t tints[] = {0xFFFFFF, 0xFFCC88, 0x88CCFF, 0xFFFFFF, 0xCCFFCC};
    double alphas[] = {1, 1, 0.5, 0.8, 1, 0.3};
    for (int i = 0; i < count; ++i) {
        auto img = std::make_shared<GlimImage>(page.find("p" + std::to_string(i % 64)));
        img->setX(64 + (i * 37) % 640);
        img->setY(64 + (i * 53) % 896);
        img->setRotation((i * 29) % 360);
        img->setTint(tints[i % 5]);
        img->alpha = alphas[i % 6];
        stage.addChild(img);
    }
}

} // namespace

int main(int argc, char** argv) {
    int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
    platform::Loop loop;
    loop.setHeadless(true);
    platform::WindowOptions o;
    o.width = 768;
    o.height = 1024;
    o.headless = true;
    o.loop = &loop;
    auto window = platform::Window::create(o);
    if (!window) {
        std::fprintf(stderr, "no window: %s\n", window.error().c_str());
        return 1;
    }
    std::shared_ptr<platform::gpu::Context> context;
    auto stage = GlimStage::create(**window, [&](auto c) { context = c; });
    loop.runPending();
    if (!context) {
        std::fprintf(stderr, "no GPU context\n");
        return 1;
    }
    std::printf("%s, 768 x 1024, %d frames per scene\n", context->driverInfo().c_str(), frames);
    stage->setBackgroundColor(0x204060);
    auto page = makePage();
    for (int count : {100, 500}) {
        scene(*stage, *page, count);
        for (int i = 0; i < 10; ++i) stage->draw(); // uploads, programs, caches
        std::vector<double> cpu, wall;
        for (int i = 0; i < frames; ++i) {
            double c0 = now(CLOCK_THREAD_CPUTIME_ID), w0 = now(CLOCK_MONOTONIC);
            stage->draw();
            cpu.push_back(now(CLOCK_THREAD_CPUTIME_ID) - c0);
            wall.push_back(now(CLOCK_MONOTONIC) - w0);
        }
        std::printf("%3d images: main-thread CPU ms/frame median %.2f p95 %.2f; wall ms/frame median %.2f p95 %.2f\n",
                    count, percentile(cpu, 0.5), percentile(cpu, 0.95), percentile(wall, 0.5), percentile(wall, 0.95));
    }
    stage->removeChildren();
    page->dispose();
    return 0;
}
