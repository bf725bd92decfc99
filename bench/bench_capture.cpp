// Photo capture's budgets: the photo picker opened on a folder of 100 camera photos of
// 4000 x 3000 until its first screen of thumbnails is drawn (1 s), and the outliner's cut-out
// of a photo — compose, mask, scale to 512 x 512, encode as JPEG XR (150 ms).
//
//   bench_capture [runs]          (SDL_VIDEODRIVER=offscreen, as `make bench` sets)
//
// The photos are one camera-like JPEG (smooth colour with grain, quality 90, about 1.6 MB)
// written 100 times with different modification times into a temporary folder. The picker
// runs on a headless 768 x 1024 stage; frames are stepped as fast as they go, and the time
// is wall-clock from the launch to the first frame in which all 16 cells of the first screen
// show their thumbnails. The cut-out is taken from a 3264 x 2448 photo's working copy
// (2048 x 1536 in a 2048 x 2048 bitmap) along an outline of 300 points round a third of it.
// Each figure is the median of the runs (5 by default), with the fastest and slowest.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "glim/display/GlimObjectContainer.h"
#include "glim/display/GlimStage.h"
#include "glim/texture/GlimUtils.h"
#include "kiwabi/assets/Images.h"
#include "kiwabi/capture/PhotoPicker.h"
#include "kiwabi/editors/ImageOutliner.h"
#include "kiwabi/shell/Kiwabi.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Loop.h"
#include "platform/Window.h"
#include "platform/camera/PhotoFolder.h"
#include "platform/codec/Jpeg.h"
#include "platform/codec/JpegXr.h"
#include "platform/gpu/Surface.h"
#include "zuvo/Time.h"
#include "zuvo/strings/Localize.h"

namespace fs = std::filesystem;

namespace {

double nowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// A photo-like picture: soft gradients with a camera's grain, so the JPEG has a camera's size.
platform::Bitmap cameraPicture(int w, int h) {
    platform::Bitmap b(w, h, false);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> grain(-6, 6);
    for (int y = 0; y < h; ++y) {
        uint32_t* row = b.row(y);
        for (int x = 0; x < w; ++x) {
            int r = int(120 + 100 * std::sin(x * 0.002) + grain(rng));
            int g = int(110 + 90 * std::cos(y * 0.003) + grain(rng));
            int bl = int(100 + 80 * std::sin((x + y) * 0.0015) + grain(rng));
            auto c = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
            row[x] = 0xFF000000u | c(r) << 16 | c(g) << 8 | c(bl);
        }
    }
    return b;
}

void report(const char* what, std::vector<double> ms, double budget) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-44s median %8.1f ms  (fastest %.1f, slowest %.1f; budget %.0f ms)\n", what, ms[ms.size() / 2],
                ms.front(), ms.back(), budget);
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const fs::path folder = fs::temp_directory_path() / ("kiwabi-bench-capture-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    {
        auto jpeg = platform::codec::Jpeg::encode(cameraPicture(4000, 3000), 90);
        if (!jpeg) {
            std::fprintf(stderr, "encode: %s\n", jpeg.error().c_str());
            return 1;
        }
        std::printf("photo: 4000 x 3000, %.1f MB, 100 copies\n", jpeg->size() / 1e6);
        for (int i = 0; i < 100; ++i) {
            auto p = folder / ("IMG_" + std::to_string(1000 + i) + ".jpg");
            std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(jpeg->data()), jpeg->size());
            fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::minutes(i + 1));
        }
    }

    auto& loop = platform::Loop::main();
    loop.setHeadless(true);
    platform::WindowOptions o;
    o.width = 768;
    o.height = 1024;
    o.headless = true;
    auto window = platform::Window::create(o);
    if (!window) {
        std::fprintf(stderr, "window: %s\n", window.error().c_str());
        return 1;
    }
    bool ready = false;
    auto stage = glim::GlimStage::create(**window, [&](auto ctx) { ready = ctx != nullptr; });
    loop.runPending();
    if (!ready) return 1;
    zuvo::Time::init();
    zuvo::Time::shared().unpause();
    platform::Files::setAppFolder(KIWABI_SOURCE_DIR);
    zuvo::Localize::init();
    zuvo::Localize::addStringsFile(std::string(KIWABI_SOURCE_DIR) + "/assets/strings.json");
    kiwabi::Images::init(1);
    kiwabi::Kiwabi::GameStage = stage;
    platform::Listener frame([&](platform::Event&) {
        zuvo::Time::shared().frameUpdate();
        stage->draw();
    });
    loop.addEventListener(platform::Loop::ENTER_FRAME, frame);
    platform::camera::PhotoFolder::setFolder(folder);

    std::vector<double> open;
    for (int r = 0; r < runs; ++r) {
        auto picker = std::make_shared<kiwabi::PhotoPicker>();
        const double t0 = nowMs();
        picker->launch();
        auto firstScreen = [&] {
            for (std::size_t i = 0; i < 16 && i < picker->Cells.size(); ++i)
                if (!picker->Cells[i].Thumbnail) return false;
            return true;
        };
        loop.stepFrames(1);
        while (!firstScreen() && nowMs() - t0 < 30000) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            loop.stepFrames(1);
        }
        loop.stepFrames(1); // the frame that shows them
        open.push_back(nowMs() - t0);
        picker->cancel();
        loop.stepFrames(2);
    }
    report("picker open -> first screen (100 photos)", open, 1000);

    // The cut-out, from the working copy the outliner makes of a 3264 x 2448 photo.
    auto photo = std::make_shared<platform::Bitmap>(cameraPicture(3264, 2448));
    auto working = kiwabi::ImageOutliner::prepare(*photo);
    std::vector<platform::vector::PathCommand> path;
    for (int i = 0; i < 300; ++i) {
        const double a = i * 2 * M_PI / 300;
        platform::vector::PathCommand c{i ? platform::vector::PathCommand::Op::Line
                                          : platform::vector::PathCommand::Op::Move};
        c.x1 = 1024 + 420 * std::cos(a) + 30 * std::sin(7 * a);
        c.y1 = 768 + 520 * std::sin(a);
        path.push_back(c);
    }
    path.push_back({platform::vector::PathCommand::Op::Line, path[0].x1, path[0].y1});
    std::vector<double> cut, encode, both;
    for (int r = 0; r < runs; ++r) {
        const double t0 = nowMs();
        auto picture = kiwabi::ImageOutliner::cutOut(*working.Bitmap, 1, path);
        const double t1 = nowMs();
        auto bytes = platform::codec::JpegXr::encode(*picture);
        const double t2 = nowMs();
        if (!bytes) return 1;
        cut.push_back(t1 - t0);
        encode.push_back(t2 - t1);
        both.push_back(t2 - t0);
    }
    report("cut-out: compose, mask, scale", cut, 150);
    report("cut-out: JPEG XR encode", encode, 150);
    report("cut-out: all of it", both, 150);

    loop.removeEventListener(platform::Loop::ENTER_FRAME, frame);
    stage->removeChildren();
    kiwabi::Kiwabi::GameStage.reset();
    stage.reset();
    platform::gpu::Surface::get(0).reset();
    std::error_code ec;
    fs::remove_all(folder, ec);
    return 0;
}
