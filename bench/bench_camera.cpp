// SPDX-License-Identifier: GPL-3.0-or-later
// The computer's camera's budgets, with a GStreamer test source standing in for a webcam
// (1280 x 720 YUY2 at 30 frames a second, the common USB camera's own format, so the
// conversion to BGRA is the one a real camera costs; a plain picture, because a camera
// hands over its frames without drawing them, where the test source's moving patterns cost
// it 4 ms of drawing a frame):
// - tap on the picker's camera tile -> the first live frame drawn (500 ms);
// - the live preview's CPU per frame, the event thread's update + upload + draw + present, on
//   llvmpipe (8 ms at the 95th percentile); the whole process's per frame beside it (that adds
//   the pipeline's threads: the test source drawing its picture and the colour conversion);
// - shutter -> the outliner's first frame drawn with the shot (300 ms).
//
//   bench_camera [runs] [pipeline]   (SDL_VIDEODRIVER=offscreen, as `make bench` sets)
//
// The app runs as a headless 768 x 1024 stage, frames stepped in step with the camera (each
// frame waits for the camera's next picture, as the app's headless clock does). Each timed
// figure is the median of the runs (5 by default), with the fastest and slowest.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "GameBench.h"
#include "glim/controls/GlimButton.h"
#include "kiwabi/capture/CameraView.h"
#include "kiwabi/capture/CaptureFlow.h"
#include "kiwabi/capture/ImageCapture.h"
#include "kiwabi/capture/PhotoPicker.h"
#include "kiwabi/collections/CollectionDB.h"
#include "kiwabi/editors/ImageOutliner.h"
#include "platform/camera/Camera.h"
#include "platform/camera/PhotoFolder.h"

namespace {

using gamebench::now;
using gamebench::percentile;

void report(const char* what, std::vector<double> v, double budget) {
    std::sort(v.begin(), v.end());
    const double median = v[v.size() / 2];
    std::printf("%-58s %8.1f ms  (%.1f .. %.1f; budget %.0f) %s\n", what, median, v.front(), v.back(), budget,
                median <= budget ? "ok" : "OVER");
}

template <class P> bool stepUntil(P done, int frames = 2000) {
    for (int i = 0; i < frames && !done(); ++i) gamebench::loop().stepFrames(1);
    return done();
}

std::shared_ptr<kiwabi::PhotoPicker> picker() {
    auto camera = std::dynamic_pointer_cast<kiwabi::DesktopCamera>(kiwabi::ImageCapture::Camera);
    return camera ? camera->picker() : nullptr;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string pipeline = argc > 2
                                     ? argv[2]
                                     : "videotestsrc pattern=solid-color foreground-color=0xff4a7ab0 is-live=true ! "
                                       "video/x-raw,format=YUY2,width=1280,height=720,framerate=30/1";
    std::printf("camera: %s\n", pipeline.c_str());

    gamebench::App app;
    if (!app.open("camera")) return 1;
    testsupport::TempDir photos("kiwabi-bench-camera-photos");
    platform::camera::PhotoFolder::setFolder(photos.path);
    platform::camera::Camera::setPipelines({pipeline});

    std::vector<double> toFirstFrame, toOutliner, cpuThread, cpuProcess;
    for (int r = 0; r < runs; ++r) {
        auto collection = kiwabi::CollectionDB::makeNewCollection();
        kiwabi::CaptureFlow::addItem(collection);
        auto p = picker();
        if (!p || !stepUntil([&] { return p->WalkDone && p->Cells.count(0); })) {
            std::fprintf(stderr, "no picker with a camera tile\n");
            return 1;
        }
        const double t0 = now(CLOCK_MONOTONIC);
        gamebench::tapCentre(*app.Stage, p->Cells.at(0).Button);
        auto view = p->Camera;
        if (!view || !stepUntil([&] { return view->FramesShown > 0 || !view->isOpen(); }) || !view->isOpen()) {
            std::fprintf(stderr, "no live frame\n");
            return 1;
        }
        toFirstFrame.push_back(now(CLOCK_MONOTONIC) - t0);

        // The preview running: 90 frames, each timed on its own.
        for (int f = 0; f < 90; ++f) {
            const double thread0 = now(CLOCK_THREAD_CPUTIME_ID), process0 = now(CLOCK_PROCESS_CPUTIME_ID);
            gamebench::loop().stepFrames(1);
            cpuThread.push_back(now(CLOCK_THREAD_CPUTIME_ID) - thread0);
            cpuProcess.push_back(now(CLOCK_PROCESS_CPUTIME_ID) - process0);
        }
        if (r == 0)
            std::printf("preview: %llu frames drawn of %llu the camera gave\n", (unsigned long long)view->FramesShown,
                        (unsigned long long)(view->Cam ? view->Cam->framesArrived() : 0));

        const double t1 = now(CLOCK_MONOTONIC);
        gamebench::tapCentre(*app.Stage, view->ShutterButton);
        if (!stepUntil([] { return kiwabi::ImageOutliner::Singleton != nullptr; })) {
            std::fprintf(stderr, "no outliner\n");
            return 1;
        }
        gamebench::loop().stepFrames(1); // its first frame drawn
        toOutliner.push_back(now(CLOCK_MONOTONIC) - t1);
        kiwabi::ImageOutliner::Singleton->removeFromParent();
        kiwabi::ImageOutliner::Singleton.reset();
        gamebench::loop().stepFrames(2);
    }
    report("tap on the camera tile -> first live frame", toFirstFrame, 500);
    report("live preview: event thread CPU per frame, 95th pct", {percentile(cpuThread, 0.95)}, 8);
    std::printf("%-58s %8.1f ms  (median %.1f)\n", "live preview: whole process CPU per frame, 95th pct",
                percentile(cpuProcess, 0.95), percentile(cpuProcess, 0.5));
    report("shutter -> outliner's first frame", toOutliner, 300);
    kiwabi::ImageCapture::Camera.reset();
    app.close();
    return 0;
}
