// SPDX-License-Identifier: GPL-3.0-or-later
// The trace game's two budgets: preparing one picture (its outline, its 700 x 700 texture and
// its ring of dots) and the CPU per frame while a child traces, on the real GPU path (Mesa's
// llvmpipe when run headless), 768 x 1024, with the built-in pictures.
//
//   bench_trace [rounds]       (SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1)
//
// Preparing: the game is started on a collection of one item, which prepares that picture at
// once; the same start on an empty collection (the frame alone) is taken off. Reported per
// picture over every item of the six built-in collections: wall time, and the main thread's
// CPU time.
//
// Tracing: each frame runs as the shell runs it (the stage's input, the shared clock, the
// drawing and the present, then a wait for the GPU to finish the frame), while a finger drags
// from dot to dot in 8 frames per dot, the way round the whole ring, on each of the animals.
// Per frame it records the main thread's CPU time and the whole process's CPU time (which
// adds what the software rasteriser's threads did) and prints the median and the 95th
// percentile, as the memory game's benchmark does.
#include "GameBench.h"

#include <GLES2/gl2.h>
#include <time.h>

#include <algorithm>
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
#include "kiwabi/collections/StageCollectionMedia.h"
#include "kiwabi/game/Game.h"
#include "kiwabi/games/trace/TraceGame.h"
#include "kiwabi/games/trace/TracePoint.h"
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
using kiwabi::TraceGame;

using namespace gamebench;

namespace {

struct Samples {
    std::vector<double> Wall, Thread;
};

// Starts the trace game on the collection; the time it took, and the game.
std::shared_ptr<TraceGame> launch(const std::shared_ptr<kiwabi::Collection>& c, Samples& s) {
    double w0 = now(CLOCK_MONOTONIC), t0 = now(CLOCK_THREAD_CPUTIME_ID);
    auto game = std::dynamic_pointer_cast<TraceGame>(kiwabi::games::launch(3, c));
    s.Wall.push_back(now(CLOCK_MONOTONIC) - w0);
    s.Thread.push_back(now(CLOCK_THREAD_CPUTIME_ID) - t0);
    return game;
}

void leave(const std::shared_ptr<kiwabi::Game>& game) {
    game->backToMain();
    loop().stepFrames(32);
    if (Kiwabi::MainMenuContainer) {
        Kiwabi::MainMenuContainer->removeFromParent();
        Kiwabi::MainMenuContainer.reset();
    }
}

} // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    gamebench::App app;
    if (!app.open("trace", [](const auto& s) { return std::make_shared<kiwabi::StageCollectionMedia>(s); })) return 1;
    auto& stage = app.Stage;
    auto& context = app.Context;
    kiwabi::MainMenu::install();
    std::printf("%s, 768 x 1024\n", context->driverInfo().c_str());

    // --- preparing a picture ---
    auto empty = std::make_shared<kiwabi::Collection>();
    empty->ID = "empty";
    Samples bare, one;
    // No main menu between the starts.
    auto menuFactory = Kiwabi::MainMenuFactory;
    Kiwabi::MainMenuFactory = nullptr;
    std::size_t dots = 0, pictures = 0;
    for (int r = 0; r < rounds; ++r) {
        for (auto& collection : kiwabi::CollectionDB::SystemCollections) {
            for (auto& item : collection->Items) {
                leave(launch(empty, bare));
                auto single = std::make_shared<kiwabi::Collection>();
                single->ID = collection->ID + "-" + item->ID;
                single->Items = {item};
                auto game = launch(single, one);
                dots += game->TracePoints.size();
                ++pictures;

                leave(game);
            }
        }
    }
    Kiwabi::MainMenuFactory = menuFactory;
    double bareWall = percentile(bare.Wall, 0.5), bareThread = percentile(bare.Thread, 0.5);
    auto less = [](std::vector<double> v, double base) {
        for (auto& x : v) x = std::max(0.0, x - base);
        return v;
    };
    auto wall = less(one.Wall, bareWall), thread = less(one.Thread, bareThread);
    std::printf("trace preparing one picture (%zu pictures, %.1f dots each): wall ms median %.2f p95 %.2f max %.2f; "
                "main thread CPU ms median %.2f p95 %.2f (budget 25 ms; the frame alone, taken off: %.2f ms)\n",
                pictures, double(dots) / double(std::max<std::size_t>(1, pictures)), percentile(wall, 0.5),
                percentile(wall, 0.95), percentile(wall, 1), percentile(thread, 0.5), percentile(thread, 0.95),
                bareWall);

    // --- tracing ---
    std::vector<double> threadMs, processMs;
    auto animals = kiwabi::CollectionDB::getCollection("animals");
    bool loaded = false;
    animals->load([&](const auto&, bool) { loaded = true; });
    for (int i = 0; i < 600 && !loaded; ++i) loop().stepFrames(1);
    zuvo::ZuvoUtil::seedRandom(1);
    auto game = std::dynamic_pointer_cast<TraceGame>(kiwabi::games::launch(3, animals));
    int traced = 0;
    for (std::size_t k = 0; k < animals->Items.size(); ++k) {
        // The page turn (first picture) or the reveal of the last one, and the dots popping in.
        for (int i = 0; i < 600 && (!game->isListening() || game->TracePoints.empty()); ++i) loop().stepFrames(1);
        loop().stepFrames(120);
        if (game->TracePoints.empty()) break;
        auto first = game->TracePoints.front();
        double x = first->x(), y = first->y();
        glim::GlimTouchInput::press(*stage, x, y);
        loop().stepFrames(1);
        for (int guard = 0; guard < 400 && !game->isRevealing(); ++guard) {
            // The forward target, or the backward one where the two lie within reach of each
            // other and the backward one was taken.
            std::shared_ptr<kiwabi::TracePoint> target;
            for (auto& t : {game->NextPoint, game->AltPoint}) {
                bool left = std::find(game->TracePoints.begin(), game->TracePoints.end(), t) != game->TracePoints.end();
                if (!target && t && left && (t->x() != x || t->y() != y)) target = t;
            }
            if (!target) break;
            double tx = target->x(), ty = target->y();
            for (int f = 1; f <= 8; ++f) {
                glim::GlimTouchInput::move(*stage, x + (tx - x) * f / 8, y + (ty - y) * f / 8);
                double t0 = now(CLOCK_THREAD_CPUTIME_ID), p0 = now(CLOCK_PROCESS_CPUTIME_ID);
                loop().stepFrames(1);
                threadMs.push_back(now(CLOCK_THREAD_CPUTIME_ID) - t0);
                processMs.push_back(now(CLOCK_PROCESS_CPUTIME_ID) - p0);
            }
            x = tx;
            y = ty;
        }
        glim::GlimTouchInput::release(*stage, x, y);
        traced += game->isRevealing();

        loop().stepFrames(1);
    }
    std::printf("trace tracing (%d pictures, %zu frames): main thread CPU ms/frame median %.2f p95 %.2f; process CPU "
                "ms/frame median %.2f p95 %.2f (budget p95 8 ms)\n",
                traced, threadMs.size(), percentile(threadMs, 0.5), percentile(threadMs, 0.95),
                percentile(processMs, 0.5), percentile(processMs, 0.95));
    leave(game);

    stage.reset();
    app.close();
    return traced > 0 ? 0 : 1;
}
