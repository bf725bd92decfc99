// SPDX-License-Identifier: GPL-3.0-or-later
// CPU per frame of the memory game while it deals and while its celebration runs, and the
// resident memory during play: the real game on the real GPU path (Mesa's llvmpipe when run
// headless), 768 x 1024, with the built-in animals.
//
//   bench_memory [games]       (SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1)
//
// Each frame runs as the shell runs it: the stage's input, the shared clock (tweens, emitters,
// timed calls, the game), the drawing and the present, then waits for the GPU to finish the
// frame (a window's swap does that; the headless surface's present does not, and llvmpipe
// would otherwise keep every frame's commands queued). Per frame it records the main thread's
// CPU time (the app's own work) and the whole process's CPU time (which adds what the software
// rasteriser's threads did in that frame), and prints the median and the 95th percentile of
// each phase. The deal is the 72 frames after the page has turned in; the celebration the 240
// frames from the ribbon on. Cards are turned by touches at their centres, pair after pair.
#include "GameBench.h"

#include <GLES2/gl2.h>
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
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
#include "kiwabi/games/memory/MemoryGame.h"
#include "kiwabi/games/memory/MemoryTile.h"
#include "kiwabi/menu/MainMenu.h"
#include "kiwabi/shell/Kiwabi.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Loop.h"
#include "platform/Memory.h"
#include "platform/Window.h"
#include "platform/audio/SoundOutput.h"
#include "platform/gpu/Context.h"
#include "platform/gpu/Texture.h"
#include "zuvo/sound/DynamicSound.h"
#include "zuvo/Console.h"
#include "zuvo/Time.h"
#include "zuvo/ZuvoUtil.h"
#include "zuvo/strings/Localize.h"

namespace fs = std::filesystem;
using kiwabi::Kiwabi;

using namespace gamebench;

namespace {

struct Phase {
    std::vector<double> Thread, Process;
    std::uint64_t Run = 0, Drawn = 0; // frames the stage was asked for, and drew
    void add(const Phase& o) {
        Thread.insert(Thread.end(), o.Thread.begin(), o.Thread.end());
        Process.insert(Process.end(), o.Process.begin(), o.Process.end());
        Run += o.Run;
        Drawn += o.Drawn;
    }
    void print(const char* name) const {
        std::printf("memory %-11s main thread CPU ms/frame median %.2f p95 %.2f; process CPU ms/frame median %.2f "
                    "p95 %.2f (budget p95 8 ms); frames drawn %llu of %llu run\n",
                    name, percentile(Thread, 0.5), percentile(Thread, 0.95), percentile(Process, 0.5),
                    percentile(Process, 0.95), (unsigned long long)Drawn, (unsigned long long)Run);
    }
};

constexpr double MB = 1024.0 * 1024.0;

// Private memory of the process from /proc/self/smaps: all of it, the heap, the other
// anonymous mappings (large blocks mapped on their own, the renderer's own mappings, thread
// stacks) and the part in file mappings (library data the loader relocated), by file.
struct Private {
    double Total = 0, Heap = 0, Mapped = 0, InFiles = 0;
    std::vector<std::pair<double, std::string>> Files;
};

Private privateMemory() {
    Private p;
    std::ifstream smaps("/proc/self/smaps");
    std::string line, name;
    std::map<std::string, double> files;
    while (std::getline(smaps, line)) {
        if (line.empty()) continue;
        if (std::isxdigit((unsigned char)line[0]) && line.find('-') < line.find(' ')) {
            std::istringstream in(line);
            std::string range, perms, offset, dev, inode;
            in >> range >> perms >> offset >> dev >> inode;
            name.clear();
            std::getline(in >> std::ws, name);
        } else if (line.rfind("Anonymous:", 0) == 0) {
            double bytes = std::atof(line.c_str() + 10) * 1024;
            p.Total += bytes;
            if (name == "[heap]") {
                p.Heap += bytes;
            } else if (!name.empty() && name[0] == '/') {
                p.InFiles += bytes;
                files[fs::path(name).filename().string()] += bytes;
            } else {
                p.Mapped += bytes;
            }
        }
    }
    for (auto& [file, bytes] : files) p.Files.emplace_back(bytes, file);
    std::sort(p.Files.rbegin(), p.Files.rend());
    return p;
}

std::size_t soundBytes(const std::shared_ptr<platform::audio::Sound>& sound) {
    if (!sound) return 0;
    if (auto* d = dynamic_cast<const zuvo::DynamicSound*>(sound.get())) return d->getData() ? d->getData()->length() : 0;
    return sound->samples() ? sound->samples()->size() * sizeof(float) : 0;
}

// Where the private memory goes at this moment.
void printBreakdown(const char* when, const kiwabi::Collection* collection) {
    Private p = privateMemory();
    struct mallinfo2 m = mallinfo2();
    std::size_t effects = 0, names = 0;
    for (auto name : kiwabi::Sounds::NAMES) effects += soundBytes(kiwabi::Sounds::byName(name));
    if (collection)
        for (auto& item : collection->Items) names += soundBytes(item->Recording);
    std::printf("memory %s: private %.1f MB\n", when, p.Total / MB);
    std::printf("  allocated %.1f MB: GL texture storage %.1f MB, sound effects %.1f MB, spoken names %.1f MB, "
                "the rest %.1f MB\n",
                double(m.uordblks + m.hblkhd) / MB, double(platform::gpu::Texture::liveBytes()) / MB,
                double(effects) / MB, double(names) / MB,
                double(m.uordblks + m.hblkhd - platform::gpu::Texture::liveBytes() - effects - names) / MB);
    std::printf("  resident: heap %.1f MB (of which free but held %.1f MB), other anonymous mappings %.1f MB "
                "(large blocks %.1f MB)\n",
                p.Heap / MB, double(m.fordblks) / MB, p.Mapped / MB, double(m.hblkhd) / MB);
    std::printf("  in library mappings %.1f MB:", p.InFiles / MB);
    for (std::size_t i = 0; i < p.Files.size() && i < 4; ++i)
        std::printf(" %s %.1f MB%s", p.Files[i].second.c_str(), p.Files[i].first / MB, i + 1 < 4 ? "," : "\n");
}

Phase measure(int frames) {
    Phase p;
    glim::GlimStage* stage = glim::GlimStage::Stages[0];
    std::uint64_t run0 = stage ? stage->FramesRun : 0, drawn0 = stage ? stage->FramesPresented : 0;
    for (int i = 0; i < frames; ++i) {
        double t0 = now(CLOCK_THREAD_CPUTIME_ID), p0 = now(CLOCK_PROCESS_CPUTIME_ID);
        loop().stepFrames(1);
        p.Thread.push_back(now(CLOCK_THREAD_CPUTIME_ID) - t0);
        p.Process.push_back(now(CLOCK_PROCESS_CPUTIME_ID) - p0);
    }
    if (stage) {
        p.Run = stage->FramesRun - run0;
        p.Drawn = stage->FramesPresented - drawn0;
    }
    return p;
}

} // namespace

int main(int argc, char** argv) {
    int games = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    gamebench::App app;
    if (!app.open("memory")) return 1;
    auto& stage = app.Stage;
    auto& context = app.Context;
    kiwabi::MainMenu::install();

    std::shared_ptr<kiwabi::Collection> animals = kiwabi::CollectionDB::getCollection("animals");
    if (!animals) {
        std::fprintf(stderr, "no animals collection\n");
        return 1;
    }
    std::printf("%s, 768 x 1024, %d games\n", context->driverInfo().c_str(), games);
    Phase deal, rest, celebration;
    double rss = 0, privateMax = 0;
    for (int g = 0; g < games; ++g) {
        zuvo::ZuvoUtil::seedRandom(std::uint32_t(g + 1));
        bool loaded = false;
        animals->load([&](const auto&, bool) { loaded = true; });
        for (int i = 0; i < 600 && !loaded; ++i) loop().stepFrames(1);
        auto game = std::dynamic_pointer_cast<kiwabi::MemoryGame>(kiwabi::games::launch(0, animals));
        if (!game) {
            std::fprintf(stderr, "the memory game is not installed\n");
            return 1;
        }
        // The page turns in for 0.5 s; init deals on the frame it ends.
        loop().stepFrames(29);
        Phase d = measure(72);
        rss = std::max(rss, residentMB());
        // Dealt, nothing moving: nothing to draw.
        loop().stepFrames(60);
        rest.add(measure(120));
        if (g == 0) {
            printBreakdown("in the game at rest", animals.get());
            // What the game's start pays for giving the heap's free pages back.
            double t0 = now(CLOCK_MONOTONIC);
            platform::Memory::releaseFreePages();
            std::printf("  returning the heap's free pages took %.2f ms\n", now(CLOCK_MONOTONIC) - t0);
        }
        auto tiles = game->tiles();
        for (auto& t : tiles) {
            if (t->isMatched()) continue;
            for (auto& u : tiles)
                if (u != t && u->Item == t->Item) {
                    tapCentre(*stage, t);
                    tapCentre(*stage, u);
                    loop().stepFrames(36);
                }
            rss = std::max(rss, residentMB());
            privateMax = std::max(privateMax, privateMemory().Total / MB);
        }
        // Two seconds after the last pair the celebration begins.
        for (int i = 0; i < 240 && !game->isCelebrating(); ++i) loop().stepFrames(1);
        Phase c = measure(240);
        rss = std::max(rss, residentMB());
        if (g == 0) printBreakdown("in the celebration", animals.get());
        std::printf(
            "game %d: %d pairs found, deal p95 %.2f ms (process %.2f), celebration p95 %.2f ms (process %.2f)\n", g + 1,
            int(tiles.size() / 2) - game->TilesActive, percentile(d.Thread, 0.95), percentile(d.Process, 0.95),
            percentile(c.Thread, 0.95), percentile(c.Process, 0.95));
        deal.add(d);
        celebration.add(c);
        game->backToMain(true);
        loop().stepFrames(60);
        if (Kiwabi::MainMenuContainer) {
            Kiwabi::MainMenuContainer->removeFromParent();
            Kiwabi::MainMenuContainer.reset();
        }
    }
    // The same frames without cards: the background, the panel and the back button alone,
    // which is what every game draws under its pieces.
    {
        auto empty = std::make_shared<kiwabi::Collection>();
        empty->ID = "empty";
        auto game = kiwabi::games::launch(0, empty);
        loop().stepFrames(40);
        // Every frame drawn: the picture does not change, and this is what drawing it costs.
        if (auto* stage = glim::GlimStage::Stages[0]) stage->AlwaysDraw = true;
        measure(120).print("bare frame");
        if (auto* stage = glim::GlimStage::Stages[0]) stage->AlwaysDraw = false;
        game->backToMain();
        loop().stepFrames(60);
    }
    deal.print("deal");
    rest.print("at rest");
    celebration.print("celebration");
    std::printf("memory during play: resident at most %.0f MB, of which private at most %.1f MB (budget 40 MB)\n",
                rss, privateMax);

    stage.reset();
    app.close();
    return 0;
}
