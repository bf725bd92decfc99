// SPDX-License-Identifier: GPL-3.0-or-later
// Photo capture's budgets:
// - the photo picker opened on 2,000 camera photos (4000 x 3000) in 40 folders until its first
//   screen of thumbnails is drawn (300 ms);
// - its worst frame while the grid is scrolled from top to bottom at 30 units a frame, a
//   brisk flick, thumbnails being made and let go all the while (16 ms);
// - its private memory after scrolling through 5,000 photos in 100 folders, over what the
//   process had before the picker opened (+20 MB);
// - a 12000 x 9000 JPEG (a 108-megapixel phone's) from the tap on it to the outliner's first
//   frame: read, checked, decoded at the outliner's size, turned, shown (1 s);
// - the outliner's cut-out of a photo: compose, mask, scale to 512 x 512, encode as JPEG XR
//   (150 ms).
//
//   bench_capture [runs [sections]]   (SDL_VIDEODRIVER=offscreen, as `make bench` sets)
//   sections: any of open, memory, large, cut (all by default), e.g. "open,memory"
//
// The photos are one camera-like JPEG (smooth colour with grain, quality 90, about 1.6 MB):
// one copy in each folder with its own modification time, hard-linked 49 times more there,
// so the trees cost 64 and 160 MB of disk. The picker runs on a headless 768 x 1024 stage;
// frames are stepped as fast as they go. The file cache is warm after the first run. Each
// timed figure is the median of the runs (5 by default), with the fastest and slowest.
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
#include <sstream>
#include <thread>

#include <jpeglib.h>
#include <vector>

#include "glim/controls/GlimTouchScroller.h"
#include "glim/display/GlimObjectContainer.h"
#include "glim/display/GlimStage.h"
#include "glim/texture/GlimUtils.h"
#include "kiwabi/assets/Images.h"
#include "kiwabi/capture/ImageCapture.h"
#include "kiwabi/capture/PhotoPicker.h"
#include "kiwabi/editors/ImageOutliner.h"
#include "kiwabi/shell/Kiwabi.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Loop.h"
#include "platform/Memory.h"
#include "platform/Window.h"
#include "platform/camera/PhotoFolder.h"
#include "platform/camera/Thumbnailer.h"
#include "platform/codec/Jpeg.h"
#include "platform/codec/JpegXr.h"
#include "platform/gpu/Surface.h"
#include "zuvo/Time.h"
#include "zuvo/strings/Localize.h"

namespace fs = std::filesystem;

namespace {

double threadCpuMs() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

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


// Private (anonymous) memory of the process, in MB, from /proc/self/smaps.
double privateMB() {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    double kb = 0;
    while (std::getline(smaps, line))
        if (line.rfind("Anonymous:", 0) == 0) kb += std::atof(line.c_str() + 10);
    return kb / 1024;
}

// folders x perFolder photos under root: one copy of the JPEG per folder, the rest hard links.
void makeTree(const fs::path& root, const std::vector<uint8_t>& jpeg, int folders, int perFolder) {
    for (int f = 0; f < folders; ++f) {
        auto dir = root / ("20" + std::to_string(10 + f / 12)) / ("album-" + std::to_string(f));
        fs::create_directories(dir);
        auto first = dir / "IMG_0000.jpg";
        std::ofstream(first, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
        fs::last_write_time(first, fs::file_time_type::clock::now() - std::chrono::minutes(f + 1));
        for (int i = 1; i < perFolder; ++i) fs::create_hard_link(first, dir / ("IMG_" + std::to_string(i) + ".jpg"));
    }
}

// A width x height camera-like JPEG written row by row (wider than a bitmap may be).
bool writeLargeJpeg(const fs::path& file, int w, int h) {
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) return false;
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, out);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(size_t(w) * 3);
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> grain(-6, 6);
    auto clampByte = [](int v) { return uint8_t(std::clamp(v, 0, 255)); };
    while (c.next_scanline < c.image_height) {
        const int y = int(c.next_scanline);
        for (int x = 0; x < w; ++x) {
            const bool ball = (x - w / 2) * double(x - w / 2) + (y - h / 2) * double(y - h / 2) < double(h) * h / 9;
            row[size_t(x) * 3] = clampByte((ball ? 240 : int(120 + 100 * std::sin(x * 0.0007))) + grain(rng));
            row[size_t(x) * 3 + 1] = clampByte((ball ? 200 : int(110 + 90 * std::cos(y * 0.001))) + grain(rng));
            row[size_t(x) * 3 + 2] = clampByte((ball ? 40 : 140) + grain(rng));
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(out);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string sections = argc > 2 ? argv[2] : "open,memory,large,cut";
    auto want = [&](const char* s) { return sections.find(s) != std::string::npos; };
    const fs::path base = fs::temp_directory_path() / ("kiwabi-bench-capture-" + std::to_string(::getpid()));
    const fs::path tree2000 = base / "2000", tree5000 = base / "5000", bigFolder = base / "big";
    {
        auto jpeg = platform::codec::Jpeg::encode(cameraPicture(4000, 3000), 90);
        if (!jpeg) {
            std::fprintf(stderr, "encode: %s\n", jpeg.error().c_str());
            return 1;
        }
        std::printf("photo: 4000 x 3000, %.1f MB; trees of 2,000 photos in 40 folders and 5,000 in 100\n",
                    jpeg->size() / 1e6);
        makeTree(tree2000, *jpeg, 40, 50);
        makeTree(tree5000, *jpeg, 100, 50);
        fs::create_directories(bigFolder);
        if (!writeLargeJpeg(bigFolder / "IMG_108MP.jpg", 12000, 9000)) return 1;
        std::printf("large photo: 12000 x 9000, %.1f MB\n", fs::file_size(bigFolder / "IMG_108MP.jpg") / 1e6);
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
    auto centre = std::make_shared<glim::GlimObjectContainer>();
    stage->addChild(centre);
    kiwabi::Kiwabi::CenterStage = centre;
    platform::Listener frame([&](platform::Event&) {
        zuvo::Time::shared().frameUpdate();
        stage->draw();
    });
    loop.addEventListener(platform::Loop::ENTER_FRAME, frame);

    // The first screen: every cell of the view with its thumbnail.
    auto firstScreen = [](kiwabi::PhotoPicker& p) {
        if (!p.WalkDone && p.itemCount() == 0) return false;
        const int rows = int(std::ceil(p.Grid->ViewHeight / p.rowHeight()));
        const int cells = std::min(p.itemCount(), rows * kiwabi::PhotoPicker::COLUMNS);
        if (cells == 0) return false;
        for (int i = 0; i < cells; ++i)
            if (!p.Cells.count(i) || !p.Cells.at(i).Thumbnail) return false;
        return true;
    };
    auto waitUntil = [&](auto done, double ms) {
        const double t0 = nowMs();
        loop.stepFrames(1);
        while (!done() && nowMs() - t0 < ms) {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            loop.stepFrames(1);
        }
        return done();
    };

    // Memory through 5,000 photos, before any other picker has run.
    if (want("memory")) {
        // The stage has drawn a screen before, as in the app (the collection editor): a picker
        // over an empty folder, opened and closed.
        fs::create_directories(base / "none");
        platform::camera::PhotoFolder::setFolder(base / "none");
        auto warm = std::make_shared<kiwabi::PhotoPicker>();
        warm->launch();
        waitUntil([&] { return warm->WalkDone; }, 5000);
        loop.stepFrames(5);
        warm->cancel();
        loop.stepFrames(2);
        platform::camera::PhotoFolder::setFolder(tree5000);
        platform::Memory::releaseFreePages();
        const double before = privateMB();
        double most = before;
        auto picker = std::make_shared<kiwabi::PhotoPicker>();
        picker->launch();
        waitUntil([&] { return picker->WalkDone && firstScreen(*picker); }, 30000);
        const double opened = privateMB();
        const double end = picker->Grid->ContentHeight - picker->Grid->ViewHeight;
        int n = 0;
        for (double y = 0; y <= end; y += 30, ++n) {
            picker->Grid->scrollTo(0, y);
            loop.stepFrames(1);
            if (n % 8 == 0) {
                // as a parent would stop now and then: the view's thumbnails arrive
                waitUntil([&] { return picker->thumbnailsShown() == int(picker->Cells.size()); }, 2000);
                most = std::max(most, privateMB());
            }
        }
        most = std::max(most, privateMB());
        std::printf("%-44s %+8.1f MB  (first screen %.1f MB, %.1f at most)\n", "  of it while scrolling", most - opened,
                    opened, most);
        std::printf("%-44s %+8.1f MB  (%.1f MB before, %.1f at most; %zu photos, %zu thumbnails cached; budget "
                    "+20 MB)\n",
                    "private memory scrolling 5,000 photos", most - before, before, most, picker->Photos.size(),
                    picker->cachedThumbnails());
        picker->cancel();
        loop.stepFrames(2);
    }

    platform::camera::PhotoFolder::setFolder(tree2000);
    std::vector<double> open;
    std::vector<double> worst, p99, cpuWorst, cpuP99;
    int scrollFrames = 0;
    for (int r = 0; r < (want("open") ? runs : 0); ++r) {
        auto picker = std::make_shared<kiwabi::PhotoPicker>();
        const double t0 = nowMs();
        picker->launch();
        waitUntil([&] { return firstScreen(*picker); }, 30000);
        loop.stepFrames(1); // the frame that shows them
        open.push_back(nowMs() - t0);
        waitUntil([&] { return picker->WalkDone; }, 30000);
        // Scrolled top to bottom; each frame timed from its start to its end.
        std::vector<double> frames, cpu;
        const double end = picker->Grid->ContentHeight - picker->Grid->ViewHeight;
        for (double y = 0; y <= end; y += 30) {
            picker->Grid->scrollTo(0, y);
            const double f0 = nowMs(), c0 = threadCpuMs();
            loop.stepFrames(1);
            frames.push_back(nowMs() - f0);
            cpu.push_back(threadCpuMs() - c0);
        }
        std::sort(cpu.begin(), cpu.end());
        cpuWorst.push_back(cpu.back());
        cpuP99.push_back(cpu[cpu.size() * 99 / 100]);
        if (std::getenv("KIWABI_BENCH_DETAIL")) {
            std::vector<std::pair<double, int>> slow;
            for (std::size_t i = 0; i < frames.size(); ++i) slow.emplace_back(frames[i], int(i));
            std::sort(slow.rbegin(), slow.rend());
            for (int i = 0; i < 6; ++i) std::printf("  slow frame %d: %.1f ms\n", slow[i].second, slow[i].first);
        }
        std::sort(frames.begin(), frames.end());
        worst.push_back(frames.back());
        p99.push_back(frames[frames.size() * 99 / 100]);
        scrollFrames = int(frames.size());
        picker->cancel();
        loop.stepFrames(2);
    }
    if (want("open")) {
        report("picker open -> first screen (2,000 in 40)", open, 300);
        std::printf("scrolling 2,000 photos: %d frames a run\n", scrollFrames);
        report("scrolling: worst frame", worst, 16);
        report("scrolling: 99th percentile frame", p99, 16);
        // the event thread's own work in a frame, whatever else the machine runs
        report("scrolling: event thread CPU, worst frame", cpuWorst, 16);
        report("scrolling: event thread CPU, 99th pct", cpuP99, 16);
    }

    // 12000 x 9000: tap -> outliner's first frame.
    if (want("large")) {
        platform::camera::PhotoFolder::setFolder(bigFolder);
        kiwabi::ImageCapture::Camera.reset();
        std::vector<double> pick;
        for (int r = 0; r < std::min(runs, 3); ++r) {
            std::shared_ptr<platform::Bitmap> photo;
            bool answered = false;
            kiwabi::ImageCapture::takeSnapshot([&](std::shared_ptr<platform::Bitmap> b) {
                answered = true;
                photo = std::move(b);
            });
            auto camera = std::dynamic_pointer_cast<kiwabi::DesktopCamera>(kiwabi::ImageCapture::Camera);
            auto picker = camera ? camera->picker() : nullptr;
            if (!picker) return 1;
            waitUntil([&] { return firstScreen(*picker); }, 30000);
            const double t0 = nowMs();
            picker->pick(bigFolder / "IMG_108MP.jpg");
            waitUntil([&] { return answered; }, 30000);
            if (!photo) {
                std::fprintf(stderr, "the large photo was refused\n");
                return 1;
            }
            kiwabi::ImageOutliner::show(std::move(photo), nullptr);
            loop.stepFrames(1);
            pick.push_back(nowMs() - t0);
            if (r == 0 && kiwabi::ImageOutliner::Singleton)
                std::printf("large photo in the outliner: working copy %d x %d\n",
                            kiwabi::ImageOutliner::Singleton->SourceWidth,
                            kiwabi::ImageOutliner::Singleton->SourceHeight);
            if (kiwabi::ImageOutliner::Singleton) kiwabi::ImageOutliner::Singleton->removeFromParent();
            kiwabi::ImageOutliner::Singleton.reset();
            loop.stepFrames(2);
        }
        report("12000 x 9000 JPEG: tap -> outliner", pick, 1000);
        kiwabi::ImageCapture::Camera.reset();
    }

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
    for (int r = 0; r < (want("cut") ? runs : 0); ++r) {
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
    if (want("cut")) {
        report("cut-out: compose, mask, scale", cut, 150);
        report("cut-out: JPEG XR encode", encode, 150);
        report("cut-out: all of it", both, 150);
    }

    loop.removeEventListener(platform::Loop::ENTER_FRAME, frame);
    stage->removeChildren();
    kiwabi::Kiwabi::GameStage.reset();
    stage.reset();
    platform::gpu::Surface::get(0).reset();
    kiwabi::Kiwabi::CenterStage.reset();
    std::error_code ec;
    fs::remove_all(base, ec);
    return 0;
}
