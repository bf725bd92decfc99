// SPDX-License-Identifier: GPL-3.0-or-later
// The puzzle game's two costs: building one puzzle (the six piece textures cut from the 650 x 650
// picture, each drawn and uploaded) and the CPU per frame while a piece is dragged. The real
// game on the real GPU path (Mesa's llvmpipe when run headless), 768 x 1024.
//
//   bench_puzzle [games]       (SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1)
//
// Building: a game of two items of a built-in collection is solved through the game's own touch
// handlers; the frame in which the second picture is built (the pieces cut, the three in the
// tray drawn and uploaded as they are shown), less an ordinary frame, and then binding the other
// three pages until the GPU has finished, is one puzzle. The first puzzle of a game costs more
// (the game's frame and the hint frame come with it) and is shown apart. The items go round the
// built-in animals and fruit. The items
// go round the ten built-in animals and fruit. Dragging: a piece is held and moved a few units
// each frame for 180 frames; each frame runs as the shell runs it (input, clock, drawing,
// present, then glFinish, as a window's swap would), and the median and 95th percentile of the
// main thread's and the whole process's CPU time per frame are printed, as bench_memory does.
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
#include "glim/texture/GlimTexture.h"
#include "glim/texture/GlimTexturePage.h"
#include "kiwabi/games/Games.h"
#include "kiwabi/assets/Images.h"
#include "kiwabi/assets/Particles.h"
#include "kiwabi/assets/Sounds.h"
#include "kiwabi/collections/Collection.h"
#include "kiwabi/collections/CollectionDB.h"
#include "kiwabi/game/Game.h"
#include "kiwabi/games/puzzle/PuzzleGame.h"
#include "kiwabi/games/puzzle/PuzzlePiece.h"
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

std::shared_ptr<kiwabi::Collection> oneOf(const std::shared_ptr<kiwabi::Collection>& from, std::size_t k) {
    auto c = std::make_shared<kiwabi::Collection>();
    c->ID = from->ID + "-" + std::to_string(k);
    c->Items = {from->Items[k % from->Items.size()]};
    return c;
}

// Binds the pages of the pieces not shown yet (the shown ones are bound) and lets the GPU finish.
void bindAll(kiwabi::PuzzleGame& game) {
    for (auto& p : game.PendingPieces) p->page()->bind(*kiwabi::Kiwabi::GameStage);
    glFinish();
}

void leave() {
    if (Kiwabi::CurrentGame) Kiwabi::CurrentGame->backToMain();
    loop().stepFrames(40);
}

} // namespace

int main(int argc, char** argv) {
    int games = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    gamebench::App app;
    if (!app.open("puzzle")) return 1;
    auto& stage = app.Stage;
    auto& context = app.Context;
    zuvo::ZuvoUtil::seedRandom(3);

    auto animals = kiwabi::CollectionDB::getCollection("animals");
    auto fruit = kiwabi::CollectionDB::getCollection("fruit");
    if (!animals || !fruit) {
        std::fprintf(stderr, "no built-in collections\n");
        return 1;
    }
    std::printf("%s, 768 x 1024, %d games\n", context->driverInfo().c_str(), games);

    // Building one puzzle: the first of a game, and a later one.
    std::vector<double> firstWall, firstCpu, laterWall, laterCpu;
    for (int k = 0; k < games; ++k) {
        auto from = k % 2 ? fruit : animals;
        auto c = std::make_shared<kiwabi::Collection>();
        c->ID = from->ID + "-two";
        c->Items = {from->Items[std::size_t(k / 2) % from->Items.size()],
                    from->Items[std::size_t(k / 2 + 1) % from->Items.size()]};
        bool loaded = false;
        c->load([&](const auto&, bool) { loaded = true; });
        for (int i = 0; i < 600 && !loaded; ++i) loop().stepFrames(1);

        double w0 = now(CLOCK_MONOTONIC), c0 = now(CLOCK_THREAD_CPUTIME_ID);
        auto game = std::dynamic_pointer_cast<kiwabi::PuzzleGame>(kiwabi::games::launch(2, c));
        if (!game) {
            std::fprintf(stderr, "the puzzle game is not installed\n");
            return 1;
        }
        bindAll(*game);
        firstWall.push_back(now(CLOCK_MONOTONIC) - w0);
        firstCpu.push_back(now(CLOCK_THREAD_CPUTIME_ID) - c0);

        // Every piece straight into its place, by the game's own touch handlers.
        loop().stepFrames(60);
        for (int i = 0; i < 600 && !game->isComplete(); ++i) {
            if (game->Pieces.empty()) {
                loop().stepFrames(1);
                continue;
            }
            auto p = game->Pieces.front();
            game->touchDown(p->x(), p->y());
            game->touchDrag(p->TargetX, p->TargetY);
            game->touchUp(p->TargetX, p->TargetY);
        }
        // The next picture is built in the frame where the fade ends: that frame, less an
        // ordinary one, and then the three pieces not shown yet.
        auto item = game->PuzzleItem;
        double ordinary = 0, ordinaryWall = 0;
        for (int i = 0; i < 600 && game->PuzzleItem == item; ++i) {
            double fw = now(CLOCK_MONOTONIC), fc = now(CLOCK_THREAD_CPUTIME_ID);
            loop().stepFrames(1);
            if (game->PuzzleItem == item) {
                ordinary = now(CLOCK_THREAD_CPUTIME_ID) - fc;
                ordinaryWall = now(CLOCK_MONOTONIC) - fw;
                continue;
            }
            bindAll(*game);
            laterWall.push_back(now(CLOCK_MONOTONIC) - fw - ordinaryWall);
            laterCpu.push_back(now(CLOCK_THREAD_CPUTIME_ID) - fc - ordinary);
        }
        leave();
    }
    std::printf("building one puzzle (six piece textures from the 650 x 650 picture, drawn and uploaded): wall ms "
                "median %.2f p95 %.2f max %.2f; main thread CPU ms median %.2f p95 %.2f (budget 30 ms)\n",
                percentile(laterWall, 0.5), percentile(laterWall, 0.95), percentile(laterWall, 1),
                percentile(laterCpu, 0.5), percentile(laterCpu, 0.95));
    std::printf("the first puzzle of a game, with the game's frame and the hint frame: wall ms median %.2f p95 %.2f; "
                "main thread CPU ms median %.2f p95 %.2f\n",
                percentile(firstWall, 0.5), percentile(firstWall, 0.95), percentile(firstCpu, 0.5),
                percentile(firstCpu, 0.95));

    // Dragging.
    std::vector<double> thread, process;
    for (int g = 0; g < 3; ++g) {
        auto c = oneOf(animals, std::size_t(g));
        bool loaded = false;
        c->load([&](const auto&, bool) { loaded = true; });
        for (int i = 0; i < 600 && !loaded; ++i) loop().stepFrames(1);
        auto game = std::dynamic_pointer_cast<kiwabi::PuzzleGame>(kiwabi::games::launch(2, c));
        loop().stepFrames(60); // turned in, the tray risen
        auto piece = game->Pieces[0];
        double x = piece->x(), y = piece->y();
        glim::GlimTouchInput::press(*stage, x, y);
        loop().stepFrames(10);
        for (int i = 0; i < 180; ++i) {
            // Up over the frame and back down, a few units a frame.
            y += i < 90 ? -6 : 6;
            x += i % 60 < 30 ? 3 : -3;
            glim::GlimTouchInput::move(*stage, x, y);
            double t0 = now(CLOCK_THREAD_CPUTIME_ID), p0 = now(CLOCK_PROCESS_CPUTIME_ID);
            loop().stepFrames(1);
            thread.push_back(now(CLOCK_THREAD_CPUTIME_ID) - t0);
            process.push_back(now(CLOCK_PROCESS_CPUTIME_ID) - p0);
        }
        if (game->CurrItem != piece) std::fprintf(stderr, "the piece was not held to the end\n");
        glim::GlimTouchInput::release(*stage, x, y);
        loop().stepFrames(10);
        leave();
    }
    std::printf("puzzle dragging   main thread CPU ms/frame median %.2f p95 %.2f; process CPU ms/frame median %.2f "
                "p95 %.2f (budget p95 8 ms)\n",
                percentile(thread, 0.5), percentile(thread, 0.95), percentile(process, 0.5), percentile(process, 0.95));

    stage.reset();
    app.close();
    return 0;
}
