// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the game benchmarks share: the app's stage, assets and collections on a headless
// 768 x 1024 window (Mesa's llvmpipe), each frame run as the shell runs it — the stage's
// input, the shared clock (tweens, emitters, timed calls, the game), the drawing and the
// present — and then finished on the GPU, as a window's swap would; CPU clocks, percentiles
// and the resident memory.
#include <GLES2/gl2.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppSetUp.h"
#include "TempDir.h"
#include "glim/display/GlimImage.h"
#include "glim/display/GlimObjectContainer.h"
#include "glim/display/GlimStage.h"
#include "glim/input/GlimTouchInput.h"
#include "kiwabi/assets/Images.h"
#include "kiwabi/assets/Particles.h"
#include "kiwabi/assets/Sounds.h"
#include "kiwabi/collections/Collection.h"
#include "kiwabi/collections/CollectionDB.h"
#include "kiwabi/collections/CollectionMedia.h"
#include "kiwabi/shell/Kiwabi.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Loop.h"
#include "platform/Window.h"
#include "platform/audio/SoundOutput.h"
#include "platform/gpu/Context.h"
#include "zuvo/Time.h"
#include "zuvo/strings/Localize.h"

namespace gamebench {

inline double now(clockid_t clock) {
    timespec ts;
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

inline double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

inline double residentMB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024;
    return 0;
}

inline platform::Loop& loop() {
    return platform::Loop::main();
}

// A press and a release at the middle of what the object draws, a frame apart.
inline void tapCentre(glim::GlimStage& stage, const std::shared_ptr<glim::GlimObject>& o) {
    auto b = o->getBounds(&stage);
    if (!b) return;
    double x = b->x + b->width / 2, y = b->y + b->height / 2;
    glim::GlimTouchInput::press(stage, x, y);
    loop().stepFrames(1);
    glim::GlimTouchInput::release(stage, x, y);
    loop().stepFrames(1);
}

// The app as far as a game needs it: the stage with the background and CenterStage, the
// built-in art, sounds and effects, and the collections with their storage in a temp folder.
struct App {
    using WindowResult = decltype(platform::Window::create(std::declval<platform::WindowOptions&>()));
    std::optional<WindowResult> Window;
    std::shared_ptr<glim::GlimStage> Stage;
    std::shared_ptr<platform::gpu::Context> Context;
    std::optional<testsupport::TempDir> Storage;
    std::optional<platform::Listener> Frame;

    // Says on stderr what is missing and gives false when there is no window or GPU.
    using MediaMaker = std::function<std::shared_ptr<kiwabi::CollectionMedia>(const std::shared_ptr<glim::GlimStage>&)>;
    bool open(const std::string& name, const MediaMaker& media = {}) {
        platform::Clock::setManual(true);
        platform::Clock::advance(1000);
        loop().setHeadless(true);
        platform::WindowOptions o;
        o.width = 768;
        o.height = 1024;
        o.headless = true;
        o.loop = &loop();
        Window.emplace(platform::Window::create(o));
        if (!*Window) {
            std::fprintf(stderr, "no window: %s\n", Window->error().c_str());
            return false;
        }
        Stage = glim::GlimStage::create(***Window, [this](auto c) { Context = c; });
        loop().runPending();
        if (!Context) {
            std::fprintf(stderr, "no GPU context\n");
            return false;
        }
        platform::audio::SoundOutput::open(platform::audio::SoundOutput::Kind::Null, loop());

        Storage.emplace("kiwabi-bench-" + name);
        appsupport::openAssets();
        kiwabi::Sounds::init();
        appsupport::openCollectionsAndLayers(Stage, Storage->path, media ? media(Stage) : nullptr);
        Frame.emplace([this](platform::Event&) {
            zuvo::Time::shared().frameUpdate();
            Stage->draw();
            glFinish();
        });
        loop().addEventListener(platform::Loop::ENTER_FRAME, *Frame);
        return true;
    }

    // Takes the app down again: the game, the stage, the sound and the temp folder.
    void close() {
        if (Frame) loop().removeEventListener(platform::Loop::ENTER_FRAME, *Frame);
        if (Storage) appsupport::close();
        if (Stage) Stage->removeChildren();
        Stage.reset();
        platform::audio::SoundOutput::close();
        Storage.reset();
    }
};

} // namespace gamebench
