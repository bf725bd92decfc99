// SPDX-License-Identifier: GPL-3.0-or-later
// The outline game's two budgets: setting up its ten silhouettes (each an outline found on the
// picture, the dashed drawing made from it and the texture drawn from that and uploaded), and
// the CPU per frame while a picture is dragged. The real game on the real GPU path (Mesa's
// llvmpipe when run headless), 768 x 1024, with the built-in animals.
//
//   bench_outline [games]      (SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1)
//
// Setting up: the wall time of starting the game (the frame, then the ten silhouettes and the
// pictures, made at once from the built-in drawings) less that of starting the bare frame
// alone, plus the first frame drawn after it (where the silhouettes' pages are uploaded), each
// with the GPU finished. Dragging: as bench_memory measures frames, the main thread's CPU
// time and the whole process's per frame, median and 95th percentile, while a finger takes
// each picture in turn from the tray on a wide loop and lets it go on its silhouette.
#include "GameBench.h"

#include <GLES2/gl2.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "glim/display/GlimImage.h"
#include "glim/display/GlimObjectContainer.h"
#include "glim/display/GlimStage.h"
#include "glim/input/GlimTouchInput.h"
#include "kiwabi/games/Games.h"
#include "kiwabi/assets/Images.h"
#include "kiwabi/assets/Particles.h"
#include "kiwabi/assets/Sounds.h"
#include "kiwabi/collections/Collection.h"
#include "kiwabi/collections/CollectionDB.h"
#include "kiwabi/collections/GameItem.h"
#include "kiwabi/game/Game.h"
#include "kiwabi/games/outline/OutlineGame.h"
#include "kiwabi/games/outline/OutlineItem.h"
#include "kiwabi/menu/MainMenu.h"
#include "kiwabi/shell/Kiwabi.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Loop.h"
#include "platform/Window.h"
#include "platform/audio/SoundOutput.h"
#include "platform/gpu/Context.h"
#include "zuvo/Time.h"
#include "zuvo/ZuvoUtil.h"
#include "zuvo/strings/Localize.h"

namespace fs = std::filesystem;
using kiwabi::Kiwabi;

using namespace gamebench;

namespace {

struct Phase {
    std::vector<double> Thread, Process;
    void print(const char* name) const {
        std::printf("outline %-10s main thread CPU ms/frame median %.2f p95 %.2f; process CPU ms/frame median %.2f "
                    "p95 %.2f (budget p95 8 ms)\n",
                    name, percentile(Thread, 0.5), percentile(Thread, 0.95), percentile(Process, 0.5),
                    percentile(Process, 0.95));
    }
};

// One frame, its CPU times added to p.
void measuredFrame(Phase& p) {
    double t0 = now(CLOCK_THREAD_CPUTIME_ID), p0 = now(CLOCK_PROCESS_CPUTIME_ID);
    loop().stepFrames(1);
    p.Thread.push_back(now(CLOCK_THREAD_CPUTIME_ID) - t0);
    p.Process.push_back(now(CLOCK_PROCESS_CPUTIME_ID) - p0);
}

// Wall time of launching game 1 with the collection (or the bare frame), then of the first
// frame after it.
std::pair<double, double> timedLaunch(const std::shared_ptr<kiwabi::Collection>& c,
                                      std::shared_ptr<kiwabi::Game>& game, bool bare = false) {
    glFinish();
    double t0 = now(CLOCK_MONOTONIC);
    game = bare ? kiwabi::Game::launch(std::make_shared<kiwabi::Game>(c), "outline") : kiwabi::games::launch(1, c);
    glFinish();
    double t1 = now(CLOCK_MONOTONIC);
    loop().stepFrames(1);
    double t2 = now(CLOCK_MONOTONIC);
    return {t1 - t0, t2 - t1};
}

void leave(const std::shared_ptr<kiwabi::Game>& game) {
    game->backToMain(true);
    loop().stepFrames(40);
    if (Kiwabi::MainMenuContainer) {
        Kiwabi::MainMenuContainer->removeFromParent();
        Kiwabi::MainMenuContainer.reset();
    }
    // A new menu holds the shared clock still for a moment.
    for (int i = 0; i < 60 && zuvo::Time::shared().isPaused(); ++i) loop().stepFrames(1);
}

} // namespace

int main(int argc, char** argv) {
    int games = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    gamebench::App app;
    if (!app.open("outline")) return 1;
    auto& stage = app.Stage;
    auto& context = app.Context;
    kiwabi::MainMenu::install();

    auto animals = kiwabi::CollectionDB::getCollection("animals");
    if (!animals) {
        std::fprintf(stderr, "no animals collection\n");
        return 1;
    }
    bool loaded = false;
    animals->load([&](const auto&, bool) { loaded = true; });
    for (int i = 0; i < 600 && !loaded; ++i) loop().stepFrames(1);
    std::printf("%s, 768 x 1024, %d games\n", context->driverInfo().c_str(), games);

    // Once untimed: the first launch also builds what every later one finds made.
    {
        std::shared_ptr<kiwabi::Game> warm;
        timedLaunch(animals, warm);
        leave(warm);
    }
    std::vector<double> setups, uploads, bareLaunches, bareFrames;
    Phase dragging, resting, bareFrame;
    for (int g = 0; g < games; ++g) {
        zuvo::ZuvoUtil::seedRandom(std::uint32_t(g + 1));
        // The bare frame first, for what the game adds to it.
        std::shared_ptr<kiwabi::Game> bare;
        auto [bareLaunch, bareFirst] = timedLaunch(animals, bare, true);
        bareLaunches.push_back(bareLaunch);
        bareFrames.push_back(bareFirst);
        // What every game draws under its pieces: the background, the panel, the back button.
        loop().stepFrames(60);
        for (int i = 0; i < 60; ++i) measuredFrame(bareFrame);
        leave(bare);

        std::shared_ptr<kiwabi::Game> launched;
        auto [launch, firstFrame] = timedLaunch(animals, launched);
        auto game = std::dynamic_pointer_cast<kiwabi::OutlineGame>(launched);
        if (!game || game->Slots.size() != 10) {
            std::fprintf(stderr, "the outline game did not set up ten silhouettes\n");
            return 1;
        }
        setups.push_back(launch - bareLaunch);
        uploads.push_back(firstFrame - bareFirst);

        // The page turns in, the pictures drop, play starts half a second later.
        for (int i = 0; i < 120 && !game->isPlaying(); ++i) loop().stepFrames(1);
        loop().stepFrames(2);
        for (int i = 0; i < 60; ++i) measuredFrame(resting);
        auto pictures = game->pictures();
        for (auto& p : pictures) {
            auto& silhouette = game->Slots[p->Item->ID];
            double x = p->x(), y = p->y();
            glim::GlimTouchInput::press(*stage, x, y);
            loop().stepFrames(1);
            // A wide loop across the panel, then onto the silhouette.
            for (int i = 1; i <= 40; ++i) {
                double a = i / 40.0 * 2 * M_PI;
                glim::GlimTouchInput::move(*stage, x + 120 * std::sin(a), y - 200 * (1 - std::cos(a)) / 2);
                measuredFrame(dragging);
            }
            double tx = silhouette->x(), ty = silhouette->y();
            for (int i = 1; i <= 10; ++i) {
                glim::GlimTouchInput::move(*stage, x + (tx - x) * i / 10, y + (ty - y) * i / 10);
                measuredFrame(dragging);
            }
            glim::GlimTouchInput::release(*stage, tx, ty);
            loop().stepFrames(1);
        }
        int placed = int(pictures.size() - game->Items.size());
        for (int i = 0; i < 240 && !game->isCelebrating(); ++i) loop().stepFrames(1);
        std::printf("game %d: setting up %.1f ms + first frame %.1f ms; %d of %zu placed, drag p95 %.2f ms\n", g + 1,
                    launch - bareLaunch, firstFrame - bareFirst, placed, pictures.size(),
                    percentile(dragging.Thread, 0.95));
        leave(game);
    }
    std::printf("outline setting up ten silhouettes: median %.1f ms, worst %.1f ms, plus their upload in the first "
                "frame median %.1f ms (budget 60 ms in total; the bare frame alone launches in %.1f ms)\n",
                percentile(setups, 0.5), percentile(setups, 1), percentile(uploads, 0.5),
                percentile(bareLaunches, 0.5));
    bareFrame.print("bare frame");
    dragging.print("dragging");
    resting.print("at rest");

    stage.reset();
    app.close();
    return 0;
}
