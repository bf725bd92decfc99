// SPDX-License-Identifier: GPL-3.0-or-later
// The whole app's frame on the main menu: CPU per frame (update + draw + present) and the
// resident memory, headless at 768 × 1024 on Mesa's llvmpipe. The app is built here as the
// kiwabi binary builds it (headless window, null sound output, manual clock) and stepped one
// frame at a time.
//
//   bench_frames [frames] [--threads N] [--layers]
//       (SDL_VIDEODRIVER=offscreen; --threads sets llvmpipe's rasteriser threads, LP_NUM_THREADS,
//        default one per core; --layers also measures the menu with each kind of node hidden,
//        all nodes of one ID at once, to show what each costs)
//
// llvmpipe rasterises on its own threads, and a headless surface's present does not wait for
// them, so each measured frame ends with glFinish: its CPU time is the whole process's (main
// thread and rasteriser threads) from the frame's start until its pixels are done. The main
// thread's share is shown beside it, and a run of frames without the wait gives the cost per
// frame when the rasteriser works on one frame while the next is prepared, as the app runs.
// The resident memory is read from /proc/self/status after the menu has run for five seconds.
#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "glim/display/GlimObjectContainer.h"
#include "glim/display/GlimStage.h"
#include "kiwabi/settings/Settings.h"
#include "kiwabi/shell/Kiwabi.h"
#include "platform/Files.h"
#include "platform/Loop.h"
#include "platform/Window.h"
#include "platform/audio/SoundOutput.h"

namespace fs = std::filesystem;

namespace {

constexpr int FPS = 60;

double nowMs(clockid_t clock) {
    timespec ts;
    clock_gettime(clock, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

// VmRSS, VmHWM, RssAnon, RssFile in MB.
std::map<std::string, double> residentMemory() {
    std::map<std::string, double> out;
    std::ifstream status("/proc/self/status");
    std::string key;
    double kb;
    while (status >> key) {
        if (key == "VmRSS:" || key == "VmHWM:" || key == "RssAnon:" || key == "RssFile:") {
            status >> kb;
            out[key.substr(0, key.size() - 1)] = kb / 1024;
        }
        status.ignore(1 << 20, '\n');
    }
    return out;
}

struct Frames {
    std::vector<double> cpu, main, wall;
    void print(const char* name) const {
        std::printf("main menu %s (%zu frames): CPU per frame p50 %.2f ms, p95 %.2f ms (budget p95 8 ms); "
                    "main thread p50 %.2f, p95 %.2f; wall p50 %.2f, p95 %.2f\n",
                    name, cpu.size(), percentile(cpu, .5), percentile(cpu, .95), percentile(main, .5),
                    percentile(main, .95), percentile(wall, .5), percentile(wall, .95));
    }
};

// Every node under root by ID, in tree order.
void collect(const std::shared_ptr<glim::GlimObject>& node,
             std::vector<std::pair<std::string, std::vector<std::shared_ptr<glim::GlimObject>>>>& byID) {
    auto container = std::dynamic_pointer_cast<glim::GlimObjectContainer>(node);
    if (!container) return;
    for (int i = 0; i < container->numChildren(); ++i) {
        auto child = container->getChildAt(i);
        auto it = std::find_if(byID.begin(), byID.end(), [&](auto& e) { return e.first == child->ID; });
        if (it == byID.end()) it = byID.insert(byID.end(), {child->ID, {}});
        it->second.push_back(child);
        collect(child, byID);
    }
}

} // namespace

int main(int argc, char** argv) {
    int frames = 600;
    bool layers = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--layers")
            layers = true;
        else if (a == "--threads" && i + 1 < argc)
            setenv("LP_NUM_THREADS", argv[++i], 1);
        else
            frames = std::max(10, std::atoi(argv[i]));
    }
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);

    const fs::path data = fs::temp_directory_path() / ("kiwabi-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(data);
    auto& loop = platform::Loop::main();
    loop.setHeadless(true);
    platform::Files::setAppFolder(KIWABI_SOURCE_DIR);
    platform::Files::setStorageFolder(data);

    platform::WindowOptions wo;
    wo.headless = true;
    wo.resizable = false;
    wo.width = 768;
    wo.height = 1024;
    auto window = platform::Window::create(wo);
    if (!window) {
        std::fprintf(stderr, "no window: %s\n", window.error().c_str());
        return 1;
    }
    platform::audio::SoundOutput::openBest(true, loop);
    kiwabi::Settings::setConfigUrl("");
    loop.setInvocation({}, data.string());

    int code = 0;
    {
        kiwabi::Kiwabi app(*window);
        auto finish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
        auto glString = reinterpret_cast<const unsigned char* (*)(unsigned)>(SDL_GL_GetProcAddress("glGetString"));
        int startFrames = 0;
        while (!(app.stageReady() && kiwabi::Kiwabi::MainMenuContainer) && startFrames < 600) {
            loop.stepFrames(1);
            ++startFrames;
        }
        if (!finish || !kiwabi::Kiwabi::MainMenuContainer) {
            std::fprintf(stderr, "no main menu after %d frames\n", startFrames);
            code = 1;
        } else {
            const char* renderer = glString ? reinterpret_cast<const char*>(glString(0x1F01 /* GL_RENDERER */)) : "";
            const char* threads = std::getenv("LP_NUM_THREADS");
            std::printf("%s, 768 x 1024, rasteriser threads: %s; menu after %d frames\n", renderer ? renderer : "",
                        threads ? threads : "one per core", startFrames);
            auto& stage = *kiwabi::Kiwabi::GameStage;
            // Frames whose picture does not change are not drawn: say how many were.
            auto drawnOf = [&](std::uint64_t run0, std::uint64_t drawn0) {
                std::printf("  frames drawn %llu of %llu run\n", (unsigned long long)(stage.FramesPresented - drawn0),
                            (unsigned long long)(stage.FramesRun - run0));
            };
            auto measure = [&](int n) {
                Frames f;
                finish();
                for (int i = 0; i < n; ++i) {
                    double c0 = nowMs(CLOCK_PROCESS_CPUTIME_ID), m0 = nowMs(CLOCK_THREAD_CPUTIME_ID),
                           w0 = nowMs(CLOCK_MONOTONIC);
                    loop.stepFrames(1);
                    finish();
                    f.cpu.push_back(nowMs(CLOCK_PROCESS_CPUTIME_ID) - c0);
                    f.main.push_back(nowMs(CLOCK_THREAD_CPUTIME_ID) - m0);
                    f.wall.push_back(nowMs(CLOCK_MONOTONIC) - w0);
                }
                return f;
            };
            // The first second: the paused start and the bounce-in.
            auto run0 = stage.FramesRun, drawn0 = stage.FramesPresented;
            measure(FPS).print("bounce-in");
            drawnOf(run0, drawn0);
            run0 = stage.FramesRun, drawn0 = stage.FramesPresented;
            measure(frames).print("at rest");
            drawnOf(run0, drawn0);
            run0 = stage.FramesRun, drawn0 = stage.FramesPresented;

            finish();
            double c0 = nowMs(CLOCK_PROCESS_CPUTIME_ID), m0 = nowMs(CLOCK_THREAD_CPUTIME_ID),
                   w0 = nowMs(CLOCK_MONOTONIC);
            loop.stepFrames(frames);
            finish();
            std::printf(
                "main menu in a run of %d frames: CPU %.2f ms a frame (main thread %.2f), wall %.2f ms a frame\n",
                frames, (nowMs(CLOCK_PROCESS_CPUTIME_ID) - c0) / frames, (nowMs(CLOCK_THREAD_CPUTIME_ID) - m0) / frames,
                (nowMs(CLOCK_MONOTONIC) - w0) / frames);
            drawnOf(run0, drawn0);

            const int shown = FPS + 2 * frames;
            if (shown < 5 * FPS) loop.stepFrames(5 * FPS - shown);
            auto mem = residentMemory();
            std::printf("main menu after %.0f s: VmRSS %.0f MB (anonymous %.0f, files %.0f), VmHWM %.0f MB "
                        "(budget 120 MB)\n",
                        std::max(shown, 5 * FPS) / double(FPS), mem["VmRSS"], mem["RssAnon"], mem["RssFile"],
                        mem["VmHWM"]);

            if (layers) {
                std::vector<std::pair<std::string, std::vector<std::shared_ptr<glim::GlimObject>>>> byID;
                collect(kiwabi::Kiwabi::GameStage, byID);
                std::vector<std::shared_ptr<glim::GlimObject>> everything;
                for (auto& [id, nodes] : byID)
                    if (id == "Background" || id == "CenterStage")
                        everything.insert(everything.end(), nodes.begin(), nodes.end());
                byID.insert(byID.begin(), {"(everything: clear and present alone)", everything});
                // Shown and hidden in turns, so that the machine's load falls on both alike.
                auto hiddenCost = [&](const std::vector<std::shared_ptr<glim::GlimObject>>& nodes, double& shown) {
                    std::vector<double> with, without;
                    for (int round = 0; round < 6; ++round) {
                        auto a = measure(20).cpu;
                        with.insert(with.end(), a.begin(), a.end());
                        std::vector<bool> was;
                        for (auto& n : nodes) {
                            was.push_back(n->visible);
                            n->visible = false;
                        }
                        auto b = measure(20).cpu;
                        without.insert(without.end(), b.begin(), b.end());
                        for (std::size_t i = 0; i < nodes.size(); ++i) nodes[i]->visible = was[i];
                    }
                    shown = percentile(with, .5);
                    return percentile(without, .5);
                };
                // A hidden node that moved would leave nothing changing to draw: every frame is drawn here.
                stage.AlwaysDraw = true;
                std::printf("what each kind of node costs: CPU per frame p50, shown and hidden in turns (120 frames "
                            "each, every frame drawn)\n");
                for (auto& [id, nodes] : byID) {
                    double shown = 0;
                    const double hidden = hiddenCost(nodes, shown);
                    std::printf("  %-38s x%-2zu shown %6.2f ms, hidden %6.2f ms: costs %5.2f ms\n", id.c_str(),
                                nodes.size(), shown, hidden, shown - hidden);
                }
            }
        }
        std::fflush(stdout);
    }
    platform::audio::SoundOutput::close();
    std::error_code ec;
    fs::remove_all(data, ec);
    return code;
}
