// SPDX-License-Identifier: GPL-3.0-or-later
// The collections' budgets: the outline finder on a 512 × 512 item picture (2 ms) and loading a
// built-in collection of 10 items, pictures and spoken names, onto a GPU stage (150 ms); and
// starting the database on a parent's manifest of up to 60,000 items, which must grow linearly
// with the items, skipped ones included.
//
//   bench_collections [Google Benchmark flags]   (SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1)
//
// Loading runs the app's own media (StageCollectionMedia) on a headless stage drawn by Mesa's
// llvmpipe: each drawing's SVG read and drawn at the texture's size, uploaded, each spoken name
// decoded from its Ogg file. A first load reads the SVG files (the media keep each document once
// read); a later load of the same collection finds them in memory. The very first load of the
// process (libraries warming up, files read for the first time) is printed on its own before
// the benchmarks.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "glim/display/GlimStage.h"
#include "glim/texture/GlimUtils.h"
#include "kiwabi/assets/ItemPictureTable.h"
#include "kiwabi/collections/Collection.h"
#include "kiwabi/collections/CollectionDB.h"
#include "kiwabi/collections/GameItem.h"
#include "kiwabi/collections/StageCollectionMedia.h"
#include "kiwabi/outline/BitmapTracer.h"
#include "kiwabi/outline/OutlineShape.h"
#include "platform/Loop.h"
#include "platform/Window.h"
#include "platform/gpu/Context.h"
#include "platform/gpu/Surface.h"
#include "platform/vector/Bitmap.h"
#include "platform/vector/Draw.h"
#include "zuvo/Console.h"
#include "zuvo/ext/Vorbis.h"

namespace fs = std::filesystem;
using kiwabi::BitmapTracer;
using kiwabi::Collection;
using kiwabi::CollectionDB;

namespace {

double nowMs(clockid_t clock) {
    timespec ts;
    clock_gettime(clock, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Bench {
    platform::Loop loop;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<glim::GlimStage> stage;
    fs::path storage;
    CollectionDB::Setup setup;
    int errors = 0;

    bool open() {
        platform::WindowOptions o;
        o.width = 768;
        o.height = 1024;
        o.headless = true;
        o.loop = &loop;
        auto w = platform::Window::create(o);
        if (!w) {
            std::fprintf(stderr, "no window: %s\n", w.error().c_str());
            return false;
        }
        window = *w;
        std::shared_ptr<platform::gpu::Context> context;
        glim::GlimUtils::Poster = [this](std::function<void()> f) { loop.post(std::move(f)); };
        glim::GlimUtils::DefaultRenderQuality = "high"; // as the shell sets it
        stage = glim::GlimStage::create(*window, [&](auto c) { context = c; });
        loop.runPending();
        if (!context) {
            std::fprintf(stderr, "no GPU context\n");
            return false;
        }
        std::printf("%s, stage 768 x 1024\n", context->driverInfo().c_str());
        zuvo::Console::DebugOutput = [](const std::string&) {};
        zuvo::Console::LogHook = [this](int level, const std::string& text) {
            if (level == 2 && errors++ < 5) std::fprintf(stderr, "error: %s\n", text.c_str());
        };
        if (zuvo::Vorbis::init() <= 0) {
            std::fprintf(stderr, "no Vorbis codec\n");
            return false;
        }
        storage = fs::temp_directory_path() / ("kiwabi-bench-" + std::to_string(std::random_device{}()));
        fs::create_directories(storage);
        setup.AppFolder = KIWABI_SOURCE_DIR;
        setup.StorageFolder = storage;
        setup.IsSwitchedOff = [](const std::string&) { return false; };
        setup.ForgetSwitchedOff = [](const std::string&) {};
        freshMedia();
        return true;
    }

    void close() {
        Collection::unloadCurrent();
        setup.Media = std::make_shared<kiwabi::CollectionMedia>(); // let go of the stage
        CollectionDB::init(setup);
        zuvo::Console::LogHook = nullptr;
        zuvo::Console::DebugOutput = nullptr;
        stage->removeChildren();
        stage.reset();
        platform::gpu::Surface::get(0).reset();
        window.reset();
        glim::GlimUtils::Poster = nullptr;
        std::error_code ec;
        fs::remove_all(storage, ec);
    }

    // Nothing loaded, and media that have read no SVG file yet.
    void freshMedia() {
        Collection::unloadCurrent();
        setup.Media = std::make_shared<kiwabi::StageCollectionMedia>(stage);
        CollectionDB::init(setup);
    }

    // Loads the collection and runs posted work until it has reported; false when it failed.
    bool load(const std::string& id) {
        auto collection = CollectionDB::getCollection(id);
        if (!collection) return false;
        bool done = false, ok = false;
        collection->load([&](const std::shared_ptr<Collection>&, bool success) {
            done = true;
            ok = success;
        });
        for (int i = 0; i < 100000 && !done; ++i) loop.runPending();
        return done && ok;
    }
};

Bench* B = nullptr;

const std::vector<std::string> COLLECTIONS = {"animals", "numbers", "fruit", "vehicles", "winter", "food"};

// An item picture as the games hold it: the drawing drawn into a 512 × 512 bitmap.
std::shared_ptr<platform::Bitmap> itemBitmap(const std::string& collection, std::size_t index) {
    auto item = CollectionDB::getCollection(collection)->Items.at(index);
    std::shared_ptr<platform::vector::Node> picture;
    item->getDisplayObject([&](auto p) { picture = p; });
    auto bitmap = std::make_shared<platform::Bitmap>(512, 512, true);
    if (picture) platform::vector::draw(*picture, *bitmap);
    return bitmap;
}

std::shared_ptr<platform::vector::Node> itemDrawing(const std::string& collection, std::size_t index) {
    std::shared_ptr<platform::vector::Node> picture;
    CollectionDB::getCollection(collection)->Items.at(index)->getDisplayObject([&](auto p) { picture = p; });
    return picture;
}

// findOutline on a 512 × 512 bitmap: the cells taken from the bitmap, then the walk. Arg: item.
void BM_FindOutline_Bitmap512(benchmark::State& state) {
    auto bitmap = itemBitmap("animals", std::size_t(state.range(0)));
    std::size_t points = 0;
    for (auto _ : state) {
        auto outline = BitmapTracer::findOutline(*bitmap, kiwabi::OutlineShape::SEGMENT_LEN);
        points = outline ? outline->size() / 2 : 0;
        benchmark::DoNotOptimize(outline);
    }
    state.counters["points"] = double(points);
    state.SetLabel(CollectionDB::getCollection("animals")->Items.at(std::size_t(state.range(0)))->ID);
}

// The walk alone, on the cells of the same picture.
void BM_FindOutline_GridWalk(benchmark::State& state) {
    auto grid = BitmapTracer::coverageGrid(*itemBitmap("animals", std::size_t(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(BitmapTracer::findOutline(grid, kiwabi::OutlineShape::SEGMENT_LEN));
    state.SetLabel(CollectionDB::getCollection("animals")->Items.at(std::size_t(state.range(0)))->ID);
}

// What the menu's trace decoration calls: the drawing itself, drawn into the cells first.
void BM_FindOutline_Drawing(benchmark::State& state) {
    auto drawing = itemDrawing("animals", std::size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(BitmapTracer::findOutline(*drawing, kiwabi::OutlineShape::SEGMENT_LEN));
    state.SetLabel(CollectionDB::getCollection("animals")->Items.at(std::size_t(state.range(0)))->ID);
}

// A collection's first load: media that have read none of its SVG files.
void BM_LoadCollection_First(benchmark::State& state) {
    const std::string& id = COLLECTIONS.at(std::size_t(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        B->freshMedia();
        state.ResumeTiming();
        if (!B->load(id)) state.SkipWithError("load failed");
    }
    state.SetLabel(id);
}

// A later load: the collection was loaded before, then another one (its SVG documents stay read).
// The previous collection's unloading is part of every load, as in the app.
void BM_LoadCollection_Later(benchmark::State& state) {
    const std::string& id = COLLECTIONS.at(std::size_t(state.range(0)));
    const std::string& other = COLLECTIONS.at((std::size_t(state.range(0)) + 1) % COLLECTIONS.size());
    B->freshMedia();
    B->load(id);
    for (auto _ : state) {
        state.PauseTiming();
        B->load(other);
        state.ResumeTiming();
        if (!B->load(id)) state.SkipWithError("load failed");
    }
    state.SetLabel(id);
}

// What a load spends on the spoken names alone: read and decode the ten Ogg files.
void BM_LoadCollection_SpokenNamesOnly(benchmark::State& state) {
    const std::string& id = COLLECTIONS.at(std::size_t(state.range(0)));
    auto collection = CollectionDB::getCollection(id);
    for (auto _ : state) {
        for (const auto& item : collection->Items) {
            item->Recording = nullptr;
            item->loadSound();
        }
    }
    for (const auto& item : collection->Items) item->Recording = nullptr;
    state.SetLabel(id);
}

// CollectionDB::init on a user manifest of one collection with N items; with the second
// argument 1 every item comes twice (the second skipped as a duplicate, logged in one line).
void BM_StartWithManifest(benchmark::State& state) {
    const int n = int(state.range(0));
    const bool twice = state.range(1) != 0;
    const fs::path storage = B->storage / ("manifest-" + std::to_string(n) + (twice ? "-twice" : ""));
    fs::create_directories(storage / "collections");
    std::string xml = "<collections><collection id=\"1\"><items>";
    for (int k = 1; k <= n; ++k) {
        const std::string item = "<item id=\"" + std::to_string(k) + "\"/>";
        xml += twice ? item + item : item;
    }
    xml += "</items></collection></collections>";
    std::FILE* f = std::fopen((storage / "collections" / "collections.xml").c_str(), "wb");
    std::fwrite(xml.data(), 1, xml.size(), f);
    std::fclose(f);
    auto setup = B->setup;
    setup.StorageFolder = storage;
    setup.Media = std::make_shared<kiwabi::CollectionMedia>();
    auto hook = zuvo::Console::LogHook;
    zuvo::Console::LogHook = nullptr; // the duplicates' error is expected here
    for (auto _ : state) {
        CollectionDB::init(setup);
        if (CollectionDB::getCollection("1")->Items.size() != std::size_t(n)) state.SkipWithError("items lost");
    }
    zuvo::Console::LogHook = hook;
    state.SetComplexityN(n);
    state.counters["bytes"] = double(xml.size());
}

void registerAll() {
    auto ms = benchmark::kMillisecond;
    for (int i : {0, 3, 5})
        benchmark::RegisterBenchmark("findOutline/bitmap512", BM_FindOutline_Bitmap512)
            ->Arg(i)
            ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("findOutline/walkOnly", BM_FindOutline_GridWalk)
        ->Arg(3)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("findOutline/drawing", BM_FindOutline_Drawing)->Arg(3)->Unit(benchmark::kMicrosecond);
    for (int i = 0; i < int(COLLECTIONS.size()); ++i) {
        benchmark::RegisterBenchmark("loadCollection/first", BM_LoadCollection_First)
            ->Arg(i)
            ->Unit(ms)
            ->UseRealTime()
            ->Iterations(10);
        benchmark::RegisterBenchmark("loadCollection/later", BM_LoadCollection_Later)
            ->Arg(i)
            ->Unit(ms)
            ->UseRealTime()
            ->Iterations(10);
    }
    for (int twice : {0, 1})
        benchmark::RegisterBenchmark(twice ? "startWithManifest/everyItemTwice" : "startWithManifest",
                                     BM_StartWithManifest)
            ->Args({1000, twice})
            ->Args({10000, twice})
            ->Args({60000, twice})
            ->Unit(ms)
            ->UseRealTime()
            ->Complexity(benchmark::oN);
    benchmark::RegisterBenchmark("loadCollection/spokenNamesOnly", BM_LoadCollection_SpokenNamesOnly)
        ->Arg(0)
        ->Unit(ms)
        ->UseRealTime()
        ->Iterations(10);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Bench bench;
    if (!bench.open()) return 1;
    B = &bench;

    // The very first load of the process, as the first game after start-up meets it.
    double w0 = nowMs(CLOCK_MONOTONIC), c0 = nowMs(CLOCK_PROCESS_CPUTIME_ID);
    bool ok = bench.load("animals");
    std::printf("loadCollection/veryFirst (animals, first in the process): %.1f ms wall, %.1f ms CPU%s "
                "(budget 150 ms)\n",
                nowMs(CLOCK_MONOTONIC) - w0, nowMs(CLOCK_PROCESS_CPUTIME_ID) - c0, ok ? "" : " FAILED");
    std::fflush(stdout);

    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const int errors = bench.errors;
    bench.close();
    if (errors) std::fprintf(stderr, "%d errors logged\n", errors);
    return ok && errors == 0 ? 0 : 1;
}
